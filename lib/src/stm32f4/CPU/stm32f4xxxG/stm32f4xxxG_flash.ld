/* Layout of a firmware image on the STM32F4xxxG (1 MiB flash).
 *
 * Flash: vector table, code and constants, the toolchain's tables, then the
 * initial values of .data. SRAM: .data, .bss, then a reserve for heap and
 * stack. Only the first 112 KiB of SRAM are used: the stack starts at
 * 0x2001C000 and nothing is placed above it.
 */

ENTRY(Reset_Handler)

MEMORY
{
  FLASH (rx)  : ORIGIN = 0x08000000, LENGTH = 1024K
  RAM   (rwx) : ORIGIN = 0x20000000, LENGTH = 112K
}

_estack = ORIGIN(RAM) + LENGTH(RAM);   /* 0x2001C000 */

/* Room claimed behind the data; the heap grows up from _end, the stack down
 * from _estack. */
_Min_Heap_Size = 0;
_Min_Stack_Size = 0x400;

SECTIONS
{
  /* The core boots from word 0 of main flash. */
  .isr_vector :
  {
    KEEP(*(.isr_vector))
  } >FLASH

  .text :
  {
    . = ALIGN(4);
    *(.text)
    *(.text*)
    *(.glue_7)
    *(.glue_7t)
    *(.rodata)
    *(.rodata*)
    KEEP(*(.init))
    KEEP(*(.fini))
    . = ALIGN(4);
    _etext = .;
  } >FLASH

  /* Unwinding tables and constructor/destructor tables: kept for the
   * toolchain, never walked. */
  .ARM.extab : ALIGN(4)
  {
    *(.ARM.extab* .gnu.linkonce.armextab.*)
  } >FLASH

  .ARM.exidx : ALIGN(4)
  {
    __exidx_start = .;
    *(.ARM.exidx* .gnu.linkonce.armexidx.*)
    __exidx_end = .;
  } >FLASH

  .preinit_array : ALIGN(4)
  {
    __preinit_array_start = .;
    KEEP(*(.preinit_array*))
    __preinit_array_end = .;
  } >FLASH

  .init_array : ALIGN(4)
  {
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array*))
    __init_array_end = .;
  } >FLASH

  .fini_array : ALIGN(4)
  {
    __fini_array_start = .;
    KEEP(*(SORT(.fini_array.*)))
    KEEP(*(.fini_array*))
    __fini_array_end = .;
  } >FLASH

  /* Initialised data: runs in SRAM, its initial values follow in flash. */
  .data : ALIGN(4)
  {
    _sdata = .;
    KEEP(*(.data.board_values))   /* the board's values, read or not */
    *(.data)
    *(.data*)
    . = ALIGN(4);
    _edata = .;
  } >RAM AT>FLASH
  _sidata = LOADADDR(.data);

  .bss : ALIGN(4)
  {
    _sbss = .;
    __bss_start__ = _sbss;
    KEEP(*(.bss.board_values))
    *(.bss)
    *(.bss*)
    *(COMMON)
    . = ALIGN(4);
    _ebss = .;
    __bss_end__ = _ebss;
  } >RAM

  /* The reserve holds nothing; it only makes the link fail when the data
   * leave less than this much room below _estack. */
  ._user_heap_stack (NOLOAD) :
  {
    _end = .;
    PROVIDE(end = .);
    . = . + _Min_Heap_Size;
    . = . + _Min_Stack_Size;
  } >RAM

  .ARM.attributes 0 : { *(.ARM.attributes) }
}

ASSERT(_end == _ebss, "the heap must start right behind .bss")
ASSERT(_sdata == ORIGIN(RAM), ".data must start SRAM")
ASSERT((_sidata % 4) == 0, "the initial values of .data must be word aligned")
