// Device header of the STM32F405/407 (reference manual RM0090): register
// blocks at their fixed addresses and the bit names the drivers use.
// Every register block is pinned at compile time: a wrong offset fails
// the build, not a test on the board.
#ifndef STM32F4XX_H
#define STM32F4XX_H

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Register blocks
// ---------------------------------------------------------------------------

// General-purpose I/O port (RM0090 8.4). BSRR is split in its two 16-bit
// halves: writing a 1 to BSRRL sets the pin, writing a 1 to BSRRH resets it.
struct GPIO_TypeDef {
  volatile uint32_t MODER;    // 0x00 mode: input, output, alternate, analog
  volatile uint32_t OTYPER;   // 0x04 output type: push-pull or open drain
  volatile uint32_t OSPEEDR;  // 0x08 output speed
  volatile uint32_t PUPDR;    // 0x0C pull-up / pull-down
  volatile uint32_t IDR;      // 0x10 input data
  volatile uint32_t ODR;      // 0x14 output data
  volatile uint16_t BSRRL;    // 0x18 bit set half of BSRR
  volatile uint16_t BSRRH;    // 0x1A bit reset half of BSRR
  volatile uint32_t LCKR;     // 0x1C configuration lock
  volatile uint32_t AFR[2];   // 0x20 AFRL (pins 0-7), 0x24 AFRH (pins 8-15)
};
static_assert(sizeof(GPIO_TypeDef) == 0x28);
static_assert(offsetof(GPIO_TypeDef, MODER) == 0x00);
static_assert(offsetof(GPIO_TypeDef, OTYPER) == 0x04);
static_assert(offsetof(GPIO_TypeDef, OSPEEDR) == 0x08);
static_assert(offsetof(GPIO_TypeDef, PUPDR) == 0x0C);
static_assert(offsetof(GPIO_TypeDef, IDR) == 0x10);
static_assert(offsetof(GPIO_TypeDef, ODR) == 0x14);
static_assert(offsetof(GPIO_TypeDef, BSRRL) == 0x18);
static_assert(offsetof(GPIO_TypeDef, BSRRH) == 0x1A);
static_assert(offsetof(GPIO_TypeDef, LCKR) == 0x1C);
static_assert(offsetof(GPIO_TypeDef, AFR) == 0x20);

// USART / UART (RM0090 30.6). Registers are accessed as 16-bit halves.
struct USART_TypeDef {
  volatile uint16_t SR;  // 0x00 status
  uint16_t RESERVED0;
  volatile uint16_t DR;  // 0x04 data
  uint16_t RESERVED1;
  volatile uint16_t BRR;  // 0x08 baud rate
  uint16_t RESERVED2;
  volatile uint16_t CR1;  // 0x0C control 1
  uint16_t RESERVED3;
  volatile uint16_t CR2;  // 0x10 control 2
  uint16_t RESERVED4;
  volatile uint16_t CR3;  // 0x14 control 3
  uint16_t RESERVED5;
  volatile uint16_t GTPR;  // 0x18 guard time and prescaler
  uint16_t RESERVED6;
};
static_assert(sizeof(USART_TypeDef) == 0x1C);
static_assert(offsetof(USART_TypeDef, SR) == 0x00);
static_assert(offsetof(USART_TypeDef, DR) == 0x04);
static_assert(offsetof(USART_TypeDef, BRR) == 0x08);
static_assert(offsetof(USART_TypeDef, CR1) == 0x0C);
static_assert(offsetof(USART_TypeDef, CR2) == 0x10);
static_assert(offsetof(USART_TypeDef, CR3) == 0x14);
static_assert(offsetof(USART_TypeDef, GTPR) == 0x18);

// Serial peripheral interface / I2S (RM0090 28.5). 16-bit registers.
struct SPI_TypeDef {
  volatile uint16_t CR1;  // 0x00 control 1
  uint16_t RESERVED0;
  volatile uint16_t CR2;  // 0x04 control 2
  uint16_t RESERVED1;
  volatile uint16_t SR;  // 0x08 status
  uint16_t RESERVED2;
  volatile uint16_t DR;  // 0x0C data
  uint16_t RESERVED3;
  volatile uint16_t CRCPR;  // 0x10 CRC polynomial
  uint16_t RESERVED4;
  volatile uint16_t RXCRCR;  // 0x14 receive CRC
  uint16_t RESERVED5;
  volatile uint16_t TXCRCR;  // 0x18 transmit CRC
  uint16_t RESERVED6;
  volatile uint16_t I2SCFGR;  // 0x1C I2S configuration
  uint16_t RESERVED7;
  volatile uint16_t I2SPR;  // 0x20 I2S prescaler
  uint16_t RESERVED8;
};
static_assert(sizeof(SPI_TypeDef) == 0x24);
static_assert(offsetof(SPI_TypeDef, CR1) == 0x00);
static_assert(offsetof(SPI_TypeDef, CR2) == 0x04);
static_assert(offsetof(SPI_TypeDef, SR) == 0x08);
static_assert(offsetof(SPI_TypeDef, DR) == 0x0C);
static_assert(offsetof(SPI_TypeDef, CRCPR) == 0x10);
static_assert(offsetof(SPI_TypeDef, RXCRCR) == 0x14);
static_assert(offsetof(SPI_TypeDef, TXCRCR) == 0x18);
static_assert(offsetof(SPI_TypeDef, I2SCFGR) == 0x1C);
static_assert(offsetof(SPI_TypeDef, I2SPR) == 0x20);

// Reset and clock control (RM0090 7.3).
struct RCC_TypeDef {
  volatile uint32_t CR;          // 0x00 clock control
  volatile uint32_t PLLCFGR;     // 0x04 main PLL configuration
  volatile uint32_t CFGR;        // 0x08 clock configuration
  volatile uint32_t CIR;         // 0x0C clock interrupts
  volatile uint32_t AHB1RSTR;    // 0x10
  volatile uint32_t AHB2RSTR;    // 0x14
  volatile uint32_t AHB3RSTR;    // 0x18
  uint32_t RESERVED0;            // 0x1C
  volatile uint32_t APB1RSTR;    // 0x20
  volatile uint32_t APB2RSTR;    // 0x24
  uint32_t RESERVED1[2];         // 0x28
  volatile uint32_t AHB1ENR;     // 0x30
  volatile uint32_t AHB2ENR;     // 0x34
  volatile uint32_t AHB3ENR;     // 0x38
  uint32_t RESERVED2;            // 0x3C
  volatile uint32_t APB1ENR;     // 0x40
  volatile uint32_t APB2ENR;     // 0x44
  uint32_t RESERVED3[2];         // 0x48
  volatile uint32_t AHB1LPENR;   // 0x50
  volatile uint32_t AHB2LPENR;   // 0x54
  volatile uint32_t AHB3LPENR;   // 0x58
  uint32_t RESERVED4;            // 0x5C
  volatile uint32_t APB1LPENR;   // 0x60
  volatile uint32_t APB2LPENR;   // 0x64
  uint32_t RESERVED5[2];         // 0x68
  volatile uint32_t BDCR;        // 0x70 backup domain control
  volatile uint32_t CSR;         // 0x74 control and status
  uint32_t RESERVED6[2];         // 0x78
  volatile uint32_t SSCGR;       // 0x80 spread spectrum
  volatile uint32_t PLLI2SCFGR;  // 0x84 I2S PLL configuration
};
static_assert(sizeof(RCC_TypeDef) == 0x88);
static_assert(offsetof(RCC_TypeDef, CR) == 0x00);
static_assert(offsetof(RCC_TypeDef, PLLCFGR) == 0x04);
static_assert(offsetof(RCC_TypeDef, CFGR) == 0x08);
static_assert(offsetof(RCC_TypeDef, CIR) == 0x0C);
static_assert(offsetof(RCC_TypeDef, AHB1RSTR) == 0x10);
static_assert(offsetof(RCC_TypeDef, APB1RSTR) == 0x20);
static_assert(offsetof(RCC_TypeDef, APB2RSTR) == 0x24);
static_assert(offsetof(RCC_TypeDef, AHB1ENR) == 0x30);
static_assert(offsetof(RCC_TypeDef, APB1ENR) == 0x40);
static_assert(offsetof(RCC_TypeDef, APB2ENR) == 0x44);
static_assert(offsetof(RCC_TypeDef, AHB1LPENR) == 0x50);
static_assert(offsetof(RCC_TypeDef, APB1LPENR) == 0x60);
static_assert(offsetof(RCC_TypeDef, BDCR) == 0x70);
static_assert(offsetof(RCC_TypeDef, CSR) == 0x74);
static_assert(offsetof(RCC_TypeDef, SSCGR) == 0x80);
static_assert(offsetof(RCC_TypeDef, PLLI2SCFGR) == 0x84);

// Power controller (RM0090 5.4).
struct PWR_TypeDef {
  volatile uint32_t CR;   // 0x00 power control
  volatile uint32_t CSR;  // 0x04 power control/status
};
static_assert(sizeof(PWR_TypeDef) == 0x08);
static_assert(offsetof(PWR_TypeDef, CR) == 0x00);
static_assert(offsetof(PWR_TypeDef, CSR) == 0x04);

// Flash interface (RM0090 3, Flash interface registers).
struct FLASH_TypeDef {
  volatile uint32_t ACR;      // 0x00 access control: latency, caches, prefetch
  volatile uint32_t KEYR;     // 0x04
  volatile uint32_t OPTKEYR;  // 0x08
  volatile uint32_t SR;       // 0x0C
  volatile uint32_t CR;       // 0x10
  volatile uint32_t OPTCR;    // 0x14
};
static_assert(sizeof(FLASH_TypeDef) == 0x18);
static_assert(offsetof(FLASH_TypeDef, ACR) == 0x00);
static_assert(offsetof(FLASH_TypeDef, OPTCR) == 0x14);

// System control block of the Cortex-M4 (ARMv7-M ARM B3.2).
struct SCB_Type {
  volatile const uint32_t CPUID;    // 0x00
  volatile uint32_t ICSR;           // 0x04 interrupt control and state
  volatile uint32_t VTOR;           // 0x08 vector table offset
  volatile uint32_t AIRCR;          // 0x0C
  volatile uint32_t SCR;            // 0x10
  volatile uint32_t CCR;            // 0x14
  volatile uint8_t SHP[12];         // 0x18 system handler priorities
  volatile uint32_t SHCSR;          // 0x24
  volatile uint32_t CFSR;           // 0x28 configurable fault status
  volatile uint32_t HFSR;           // 0x2C hard fault status
  volatile uint32_t DFSR;           // 0x30
  volatile uint32_t MMFAR;          // 0x34
  volatile uint32_t BFAR;           // 0x38
  volatile uint32_t AFSR;           // 0x3C
  volatile const uint32_t PFR[2];   // 0x40
  volatile const uint32_t DFR;      // 0x48
  volatile const uint32_t ADR;      // 0x4C
  volatile const uint32_t MMFR[4];  // 0x50
  volatile const uint32_t ISAR[5];  // 0x60
  uint32_t RESERVED0[5];            // 0x74
  volatile uint32_t CPACR;          // 0x88 coprocessor access (FPU enable)
};
static_assert(sizeof(SCB_Type) == 0x8C);
static_assert(offsetof(SCB_Type, ICSR) == 0x04);
static_assert(offsetof(SCB_Type, VTOR) == 0x08);
static_assert(offsetof(SCB_Type, SHP) == 0x18);
static_assert(offsetof(SCB_Type, SHCSR) == 0x24);
static_assert(offsetof(SCB_Type, CFSR) == 0x28);
static_assert(offsetof(SCB_Type, HFSR) == 0x2C);
static_assert(offsetof(SCB_Type, CPACR) == 0x88);

// ---------------------------------------------------------------------------
// Memory map (RM0090 2, Memory map and register boundary addresses)
// ---------------------------------------------------------------------------

constexpr uint32_t FLASH_BASE = 0x08000000u;
constexpr uint32_t SRAM_BASE = 0x20000000u;
constexpr uint32_t PERIPH_BASE = 0x40000000u;
constexpr uint32_t APB1PERIPH_BASE = PERIPH_BASE;
constexpr uint32_t APB2PERIPH_BASE = PERIPH_BASE + 0x00010000u;
constexpr uint32_t AHB1PERIPH_BASE = PERIPH_BASE + 0x00020000u;

constexpr uint32_t SPI2_BASE = APB1PERIPH_BASE + 0x3800u;
constexpr uint32_t SPI3_BASE = APB1PERIPH_BASE + 0x3C00u;
constexpr uint32_t USART2_BASE = APB1PERIPH_BASE + 0x4400u;
constexpr uint32_t USART3_BASE = APB1PERIPH_BASE + 0x4800u;
constexpr uint32_t UART4_BASE = APB1PERIPH_BASE + 0x4C00u;
constexpr uint32_t UART5_BASE = APB1PERIPH_BASE + 0x5000u;
constexpr uint32_t PWR_BASE = APB1PERIPH_BASE + 0x7000u;

constexpr uint32_t USART1_BASE = APB2PERIPH_BASE + 0x1000u;
constexpr uint32_t USART6_BASE = APB2PERIPH_BASE + 0x1400u;
constexpr uint32_t SPI1_BASE = APB2PERIPH_BASE + 0x3000u;

constexpr uint32_t GPIOA_BASE = AHB1PERIPH_BASE + 0x0000u;
constexpr uint32_t GPIOB_BASE = AHB1PERIPH_BASE + 0x0400u;
constexpr uint32_t GPIOC_BASE = AHB1PERIPH_BASE + 0x0800u;
constexpr uint32_t GPIOD_BASE = AHB1PERIPH_BASE + 0x0C00u;
constexpr uint32_t GPIOE_BASE = AHB1PERIPH_BASE + 0x1000u;
constexpr uint32_t GPIOF_BASE = AHB1PERIPH_BASE + 0x1400u;
constexpr uint32_t GPIOG_BASE = AHB1PERIPH_BASE + 0x1800u;
constexpr uint32_t GPIOH_BASE = AHB1PERIPH_BASE + 0x1C00u;
constexpr uint32_t GPIOI_BASE = AHB1PERIPH_BASE + 0x2000u;
constexpr uint32_t RCC_BASE = AHB1PERIPH_BASE + 0x3800u;
constexpr uint32_t FLASH_R_BASE = AHB1PERIPH_BASE + 0x3C00u;

constexpr uint32_t SCS_BASE = 0xE000E000u;
constexpr uint32_t SCB_BASE = SCS_BASE + 0x0D00u;

// GPIOA to GPIOI lie one stride apart: port index n (0 GPIOA ... 8 GPIOI)
// is at GPIOA_BASE + n x the stride.
constexpr uint32_t GPIO_PORT_STRIDE = GPIOB_BASE - GPIOA_BASE;
static_assert(GPIOI_BASE == GPIOA_BASE + 8 * GPIO_PORT_STRIDE);

[[gnu::always_inline]] inline GPIO_TypeDef *GPIO_PORT(uint32_t index) {
  return reinterpret_cast<GPIO_TypeDef *>(GPIOA_BASE + index * GPIO_PORT_STRIDE);
}

#define GPIOA ((GPIO_TypeDef *)GPIOA_BASE)
#define GPIOB ((GPIO_TypeDef *)GPIOB_BASE)
#define GPIOC ((GPIO_TypeDef *)GPIOC_BASE)
#define GPIOD ((GPIO_TypeDef *)GPIOD_BASE)
#define GPIOE ((GPIO_TypeDef *)GPIOE_BASE)
#define GPIOF ((GPIO_TypeDef *)GPIOF_BASE)
#define GPIOG ((GPIO_TypeDef *)GPIOG_BASE)
#define GPIOH ((GPIO_TypeDef *)GPIOH_BASE)
#define GPIOI ((GPIO_TypeDef *)GPIOI_BASE)
#define USART1 ((USART_TypeDef *)USART1_BASE)
#define USART2 ((USART_TypeDef *)USART2_BASE)
#define USART3 ((USART_TypeDef *)USART3_BASE)
#define UART4 ((USART_TypeDef *)UART4_BASE)
#define UART5 ((USART_TypeDef *)UART5_BASE)
#define USART6 ((USART_TypeDef *)USART6_BASE)
#define SPI1 ((SPI_TypeDef *)SPI1_BASE)
#define SPI2 ((SPI_TypeDef *)SPI2_BASE)
#define SPI3 ((SPI_TypeDef *)SPI3_BASE)
#define RCC ((RCC_TypeDef *)RCC_BASE)
#define PWR ((PWR_TypeDef *)PWR_BASE)
#define FLASH ((FLASH_TypeDef *)FLASH_R_BASE)
#define SCB ((SCB_Type *)SCB_BASE)

// ---------------------------------------------------------------------------
// Bit names (RM0090 register descriptions)
// ---------------------------------------------------------------------------

// GPIO per-pin fields (RM0090 8.4): pin n's field of `bits` bits starts
// at bit n x bits; AFRL holds pins 0-7 and AFRH pins 8-15, AFR[n / 8].
constexpr uint32_t GPIO_MODER_BITS = 2;
constexpr uint32_t GPIO_OTYPER_BITS = 1;
constexpr uint32_t GPIO_OSPEEDR_BITS = 2;
constexpr uint32_t GPIO_PUPDR_BITS = 2;
constexpr uint32_t GPIO_AFR_BITS = 4;
constexpr uint32_t GPIO_AFR_PINS = 8;  // pins per AFR register

constexpr uint32_t GPIO_PIN_FIELD(uint32_t pin, uint32_t bits, uint32_t code) { return code << (pin * bits); }
constexpr uint32_t GPIO_PIN_FIELD_MASK(uint32_t pin, uint32_t bits) {
  return GPIO_PIN_FIELD(pin, bits, (1u << bits) - 1u);
}
constexpr uint32_t GPIO_MODE(uint32_t pin, uint32_t mode) {
  return GPIO_PIN_FIELD(pin, GPIO_MODER_BITS, mode);
}
constexpr uint32_t GPIO_MODE_MASK(uint32_t pin) { return GPIO_PIN_FIELD_MASK(pin, GPIO_MODER_BITS); }
// The field of pin n in AFR[n / GPIO_AFR_PINS].
constexpr uint32_t GPIO_AFR_FIELD(uint32_t pin, uint32_t af) {
  return GPIO_PIN_FIELD(pin % GPIO_AFR_PINS, GPIO_AFR_BITS, af);
}
constexpr uint32_t GPIO_AFR_FIELD_MASK(uint32_t pin) {
  return GPIO_PIN_FIELD_MASK(pin % GPIO_AFR_PINS, GPIO_AFR_BITS);
}
static_assert(GPIO_MODE(15, 3) == 0xC0000000u && GPIO_AFR_FIELD(9, 7) == 0x70u);

// GPIO_MODER codes
constexpr uint32_t GPIO_MODER_INPUT = 0;
constexpr uint32_t GPIO_MODER_OUTPUT = 1;
constexpr uint32_t GPIO_MODER_AF = 2;  // alternate function
constexpr uint32_t GPIO_MODER_ANALOG = 3;
// GPIO_OTYPER codes
constexpr uint32_t GPIO_OTYPER_PUSH_PULL = 0;
constexpr uint32_t GPIO_OTYPER_OPEN_DRAIN = 1;
// GPIO_OSPEEDR codes
constexpr uint32_t GPIO_OSPEEDR_LOW = 0;
constexpr uint32_t GPIO_OSPEEDR_MEDIUM = 1;
constexpr uint32_t GPIO_OSPEEDR_FAST = 2;
constexpr uint32_t GPIO_OSPEEDR_HIGH = 3;
// GPIO_PUPDR codes (3 is reserved)
constexpr uint32_t GPIO_PUPDR_NONE = 0;
constexpr uint32_t GPIO_PUPDR_UP = 1;
constexpr uint32_t GPIO_PUPDR_DOWN = 2;

// Alternate-function numbers (RM0090 8.3.2, datasheet pin tables).
constexpr uint8_t AF_SPI1 = 5;
constexpr uint8_t AF_SPI2 = 5;
constexpr uint8_t AF_SPI3 = 6;
constexpr uint8_t AF_USART1 = 7;
constexpr uint8_t AF_USART2 = 7;
constexpr uint8_t AF_USART3 = 7;
constexpr uint8_t AF_UART4 = 8;
constexpr uint8_t AF_UART5 = 8;
constexpr uint8_t AF_USART6 = 8;

// USART_SR
constexpr uint16_t USART_SR_PE = 0x0001;    // parity error
constexpr uint16_t USART_SR_FE = 0x0002;    // framing error
constexpr uint16_t USART_SR_NF = 0x0004;    // noise detected
constexpr uint16_t USART_SR_ORE = 0x0008;   // overrun
constexpr uint16_t USART_SR_IDLE = 0x0010;  // line idle
constexpr uint16_t USART_SR_RXNE = 0x0020;  // a received byte waits in DR
constexpr uint16_t USART_SR_TC = 0x0040;    // last frame has left the line
constexpr uint16_t USART_SR_TXE = 0x0080;   // DR has moved to the shift register
// USART_CR1
constexpr uint16_t USART_CR1_SBK = 0x0001;
constexpr uint16_t USART_CR1_RWU = 0x0002;
constexpr uint16_t USART_CR1_RE = 0x0004;  // receiver on
constexpr uint16_t USART_CR1_TE = 0x0008;  // transmitter on
constexpr uint16_t USART_CR1_IDLEIE = 0x0010;
constexpr uint16_t USART_CR1_RXNEIE = 0x0020;
constexpr uint16_t USART_CR1_TCIE = 0x0040;
constexpr uint16_t USART_CR1_TXEIE = 0x0080;
constexpr uint16_t USART_CR1_PEIE = 0x0100;
constexpr uint16_t USART_CR1_PS = 0x0200;   // odd parity
constexpr uint16_t USART_CR1_PCE = 0x0400;  // parity on
constexpr uint16_t USART_CR1_WAKE = 0x0800;
constexpr uint16_t USART_CR1_M = 0x1000;      // 9-bit word
constexpr uint16_t USART_CR1_UE = 0x2000;     // USART on
constexpr uint16_t USART_CR1_OVER8 = 0x8000;  // oversampling by 8
// USART_CR2
constexpr uint16_t USART_CR2_STOP = 0x3000;  // stop bits: 00 1, 01 0.5, 10 2, 11 1.5
constexpr uint16_t USART_CR2_STOP_0 = 0x1000;
constexpr uint16_t USART_CR2_STOP_1 = 0x2000;
// USART_CR3
constexpr uint16_t USART_CR3_RTSE = 0x0100;  // RTS flow control
constexpr uint16_t USART_CR3_CTSE = 0x0200;  // CTS flow control

// SPI_CR1
constexpr uint16_t SPI_CR1_CPHA = 0x0001;
constexpr uint16_t SPI_CR1_CPOL = 0x0002;
constexpr uint16_t SPI_CR1_MSTR = 0x0004;
constexpr uint16_t SPI_CR1_BR = 0x0038;  // baud rate: f_PCLK / 2^(BR + 1)
constexpr unsigned SPI_CR1_BR_Pos = 3;
constexpr uint16_t SPI_CR1_SPE = 0x0040;  // peripheral on
constexpr uint16_t SPI_CR1_LSBFIRST = 0x0080;
constexpr uint16_t SPI_CR1_SSI = 0x0100;
constexpr uint16_t SPI_CR1_SSM = 0x0200;
constexpr uint16_t SPI_CR1_RXONLY = 0x0400;
constexpr uint16_t SPI_CR1_DFF = 0x0800;
constexpr uint16_t SPI_CR1_CRCNEXT = 0x1000;
constexpr uint16_t SPI_CR1_CRCEN = 0x2000;
constexpr uint16_t SPI_CR1_BIDIOE = 0x4000;
constexpr uint16_t SPI_CR1_BIDIMODE = 0x8000;
// SPI_SR
constexpr uint16_t SPI_SR_RXNE = 0x0001;  // a received frame waits in DR
constexpr uint16_t SPI_SR_TXE = 0x0002;   // transmit buffer empty
constexpr uint16_t SPI_SR_CHSIDE = 0x0004;
constexpr uint16_t SPI_SR_UDR = 0x0008;
constexpr uint16_t SPI_SR_CRCERR = 0x0010;
constexpr uint16_t SPI_SR_MODF = 0x0020;
constexpr uint16_t SPI_SR_OVR = 0x0040;  // a frame arrived before DR was read
constexpr uint16_t SPI_SR_BSY = 0x0080;
// SPI_I2SCFGR
constexpr uint16_t SPI_I2SCFGR_I2SMOD = 0x0800;  // I2S instead of SPI

// RCC_CR
constexpr uint32_t RCC_CR_HSION = 0x00000001u;
constexpr uint32_t RCC_CR_HSIRDY = 0x00000002u;
constexpr uint32_t RCC_CR_HSEON = 0x00010000u;
constexpr uint32_t RCC_CR_HSERDY = 0x00020000u;
constexpr uint32_t RCC_CR_HSEBYP = 0x00040000u;
constexpr uint32_t RCC_CR_CSSON = 0x00080000u;
constexpr uint32_t RCC_CR_PLLON = 0x01000000u;
constexpr uint32_t RCC_CR_PLLRDY = 0x02000000u;
constexpr uint32_t RCC_CR_PLLI2SON = 0x04000000u;
constexpr uint32_t RCC_CR_PLLI2SRDY = 0x08000000u;

// RCC_PLLCFGR: VCO input = source / M, VCO = input * N, SYSCLK = VCO / P,
// 48 MHz domain = VCO / Q.
constexpr uint32_t RCC_PLLCFGR_PLLM = 0x0000003Fu;
constexpr uint32_t RCC_PLLCFGR_PLLN = 0x00007FC0u;
constexpr uint32_t RCC_PLLCFGR_PLLP = 0x00030000u;  // 00 /2, 01 /4, 10 /6, 11 /8
constexpr uint32_t RCC_PLLCFGR_PLLSRC = 0x00400000u;
constexpr uint32_t RCC_PLLCFGR_PLLSRC_HSE = 0x00400000u;
constexpr uint32_t RCC_PLLCFGR_PLLSRC_HSI = 0x00000000u;
constexpr uint32_t RCC_PLLCFGR_PLLQ = 0x0F000000u;
constexpr unsigned RCC_PLLCFGR_PLLN_Pos = 6;
constexpr unsigned RCC_PLLCFGR_PLLP_Pos = 16;
constexpr unsigned RCC_PLLCFGR_PLLQ_Pos = 24;

// RCC_CFGR
constexpr uint32_t RCC_CFGR_SW = 0x00000003u;  // system clock switch
constexpr uint32_t RCC_CFGR_SW_HSI = 0x00000000u;
constexpr uint32_t RCC_CFGR_SW_HSE = 0x00000001u;
constexpr uint32_t RCC_CFGR_SW_PLL = 0x00000002u;
constexpr uint32_t RCC_CFGR_SWS = 0x0000000Cu;  // system clock in use
constexpr uint32_t RCC_CFGR_SWS_HSI = 0x00000000u;
constexpr uint32_t RCC_CFGR_SWS_HSE = 0x00000004u;
constexpr uint32_t RCC_CFGR_SWS_PLL = 0x00000008u;
constexpr uint32_t RCC_CFGR_HPRE = 0x000000F0u;  // AHB prescaler
constexpr uint32_t RCC_CFGR_HPRE_DIV1 = 0x00000000u;
constexpr uint32_t RCC_CFGR_HPRE_DIV2 = 0x00000080u;
constexpr uint32_t RCC_CFGR_HPRE_DIV4 = 0x00000090u;
constexpr uint32_t RCC_CFGR_HPRE_DIV8 = 0x000000A0u;
constexpr uint32_t RCC_CFGR_HPRE_DIV16 = 0x000000B0u;
constexpr uint32_t RCC_CFGR_HPRE_DIV64 = 0x000000C0u;
constexpr uint32_t RCC_CFGR_HPRE_DIV128 = 0x000000D0u;
constexpr uint32_t RCC_CFGR_HPRE_DIV256 = 0x000000E0u;
constexpr uint32_t RCC_CFGR_HPRE_DIV512 = 0x000000F0u;
constexpr uint32_t RCC_CFGR_PPRE1 = 0x00001C00u;  // APB1 prescaler
constexpr uint32_t RCC_CFGR_PPRE1_DIV1 = 0x00000000u;
constexpr uint32_t RCC_CFGR_PPRE1_DIV2 = 0x00001000u;
constexpr uint32_t RCC_CFGR_PPRE1_DIV4 = 0x00001400u;
constexpr uint32_t RCC_CFGR_PPRE1_DIV8 = 0x00001800u;
constexpr uint32_t RCC_CFGR_PPRE1_DIV16 = 0x00001C00u;
constexpr uint32_t RCC_CFGR_PPRE2 = 0x0000E000u;  // APB2 prescaler
constexpr uint32_t RCC_CFGR_PPRE2_DIV1 = 0x00000000u;
constexpr uint32_t RCC_CFGR_PPRE2_DIV2 = 0x00008000u;
constexpr uint32_t RCC_CFGR_PPRE2_DIV4 = 0x0000A000u;
constexpr uint32_t RCC_CFGR_PPRE2_DIV8 = 0x0000C000u;
constexpr uint32_t RCC_CFGR_PPRE2_DIV16 = 0x0000E000u;
constexpr uint32_t RCC_CFGR_I2SSRC = 0x00800000u;  // 0: I2S clock from the I2S PLL
constexpr unsigned RCC_CFGR_HPRE_Pos = 4;
constexpr unsigned RCC_CFGR_PPRE1_Pos = 10;
constexpr unsigned RCC_CFGR_PPRE2_Pos = 13;

// RCC_PLLI2SCFGR
constexpr uint32_t RCC_PLLI2SCFGR_PLLI2SN = 0x00007FC0u;
constexpr uint32_t RCC_PLLI2SCFGR_PLLI2SR = 0x70000000u;
constexpr unsigned RCC_PLLI2SCFGR_PLLI2SN_Pos = 6;
constexpr unsigned RCC_PLLI2SCFGR_PLLI2SR_Pos = 28;

// RCC_AHB1ENR
constexpr uint32_t RCC_AHB1ENR_GPIOAEN = 0x00000001u;
constexpr uint32_t RCC_AHB1ENR_GPIOBEN = 0x00000002u;
constexpr uint32_t RCC_AHB1ENR_GPIOCEN = 0x00000004u;
constexpr uint32_t RCC_AHB1ENR_GPIODEN = 0x00000008u;
constexpr uint32_t RCC_AHB1ENR_GPIOEEN = 0x00000010u;
constexpr uint32_t RCC_AHB1ENR_GPIOFEN = 0x00000020u;
constexpr uint32_t RCC_AHB1ENR_GPIOGEN = 0x00000040u;
constexpr uint32_t RCC_AHB1ENR_GPIOHEN = 0x00000080u;
constexpr uint32_t RCC_AHB1ENR_GPIOIEN = 0x00000100u;
static_assert(RCC_AHB1ENR_GPIOIEN == RCC_AHB1ENR_GPIOAEN << 8);  // port n: GPIOAEN << n
// RCC_APB1ENR
constexpr uint32_t RCC_APB1ENR_SPI2EN = 0x00004000u;
constexpr uint32_t RCC_APB1ENR_SPI3EN = 0x00008000u;
constexpr uint32_t RCC_APB1ENR_USART2EN = 0x00020000u;
constexpr uint32_t RCC_APB1ENR_USART3EN = 0x00040000u;
constexpr uint32_t RCC_APB1ENR_UART4EN = 0x00080000u;
constexpr uint32_t RCC_APB1ENR_UART5EN = 0x00100000u;
constexpr uint32_t RCC_APB1ENR_PWREN = 0x10000000u;  // power interface clock
// RCC_APB2ENR
constexpr uint32_t RCC_APB2ENR_USART1EN = 0x00000010u;
constexpr uint32_t RCC_APB2ENR_USART6EN = 0x00000020u;
constexpr uint32_t RCC_APB2ENR_SPI1EN = 0x00001000u;

// PWR_CR
constexpr uint32_t PWR_CR_VOS = 0x00004000u;  // regulator scale 1 (168 MHz)

// FLASH_ACR
constexpr uint32_t FLASH_ACR_LATENCY = 0x00000007u;
constexpr uint32_t FLASH_ACR_LATENCY_0WS = 0x00000000u;
constexpr uint32_t FLASH_ACR_LATENCY_5WS = 0x00000005u;
constexpr uint32_t FLASH_ACR_PRFTEN = 0x00000100u;  // prefetch
constexpr uint32_t FLASH_ACR_ICEN = 0x00000200u;    // instruction cache
constexpr uint32_t FLASH_ACR_DCEN = 0x00000400u;    // data cache
constexpr uint32_t FLASH_ACR_ICRST = 0x00000800u;
constexpr uint32_t FLASH_ACR_DCRST = 0x00001000u;

// ---------------------------------------------------------------------------
// Clock set-up
// ---------------------------------------------------------------------------

extern "C" {
// Frequency of the board's crystal (HSE) in Hz, which the clock code reads;
// a board value, defined by the board support.
extern unsigned int OSC0;
// Core clock in Hz as last computed by SystemCoreClockUpdate.
extern uint32_t SystemCoreClock;
void SystemInit(void);
void SystemCoreClockUpdate(void);
}

// Shared values of the peripheral-library layer.
enum FunctionalState { DISABLE = 0, ENABLE = 1 };
enum FlagStatus { RESET = 0, SET = 1 };
typedef FlagStatus ITStatus;

// The peripheral-library layer (its records, constants and calls).
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"
#include "stm32f4xx_spi.h"

#endif
