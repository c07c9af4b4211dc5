/* Start-up of the STM32F405/407: the vector table and the reset handler.
 *
 * The core loads SP from word 0 and enters Reset_Handler through word 1.
 * The handler copies the initialised data to SRAM, clears the
 * zero-initialised data, sets up the clock tree, empties the descriptor
 * tables, brings up the board and runs main. No constructor table is
 * walked and the FPU stays off.
 *
 * Built with STARTUP_WITHOUT_SUPPORT_CALLS defined it leaves out __init_fs
 * and bsp_init, for images that do without the support library: buspulse's
 * copy of this file does so, and the test images of that kind link it.
 */

  .syntax unified
  .cpu cortex-m4
  .fpu softvfp
  .thumb

/* ------------------------------------------------------------------------ */
  .section .text.Reset_Handler,"ax",%progbits
  .weak Reset_Handler
  .type Reset_Handler, %function
Reset_Handler:
  /* SP is already _estack: nothing is pushed, so main starts there too. */

  /* .data: copy word i of _sidata to _sdata + i while _sdata + i < _edata. */
  ldr r0, =_sdata
  ldr r1, =_edata
  ldr r2, =_sidata
  movs r3, #0
  b LoopCopyDataInit
CopyDataInit:
  ldr r4, [r2, r3]
  str r4, [r0, r3]
  adds r3, r3, #4
LoopCopyDataInit:
  adds r4, r0, r3
  cmp r4, r1
  bcc CopyDataInit          /* unsigned: tested before the first copy */

  /* .bss: store zero words from _sbss while below _ebss. */
  ldr r2, =_sbss
  ldr r1, =_ebss
  movs r3, #0
  b LoopFillZerobss
FillZerobss:
  str r3, [r2], #4
LoopFillZerobss:
  cmp r2, r1
  bcc FillZerobss

  bl SystemInit
#ifndef STARTUP_WITHOUT_SUPPORT_CALLS
  bl __init_fs
  bl bsp_init
#endif
  bl main

  /* main's result is ignored; a return ends here, for good. */
LoopAfterMain:
  b LoopAfterMain
  .size Reset_Handler, .-Reset_Handler

/* ------------------------------------------------------------------------ */
/* Every exception or interrupt without a handler of its own stops here. */
  .section .text.Default_Handler,"ax",%progbits
  .global Default_Handler
  .type Default_Handler, %function
Default_Handler:
Infinite_Loop:
  b Infinite_Loop
  .size Default_Handler, .-Default_Handler

/* ------------------------------------------------------------------------ */
/* A vector word naming a handler that stays Default_Handler unless the
 * program defines a function of that name. */
  .macro handler name
    .word \name
    .weak \name
    .thumb_set \name, Default_Handler
  .endm

  .macro reserved
    .word 0
  .endm

  .section .isr_vector,"a",%progbits
  .p2align 2
  .global g_pfnVectors
  .type g_pfnVectors, %object
g_pfnVectors:
  .word _estack
  .word Reset_Handler
  handler NMI_Handler
  handler HardFault_Handler
  handler MemManage_Handler
  handler BusFault_Handler
  handler UsageFault_Handler
  reserved
  reserved
  reserved
  reserved
  handler SVC_Handler
  handler DebugMon_Handler
  reserved
  handler PendSV_Handler
  handler SysTick_Handler

  /* Interrupts 0 to 81 of the STM32F405/407 (RM0090, vector table). */
  handler WWDG_IRQHandler                 /*  0 */
  handler PVD_IRQHandler
  handler TAMP_STAMP_IRQHandler
  handler RTC_WKUP_IRQHandler
  handler FLASH_IRQHandler
  handler RCC_IRQHandler
  handler EXTI0_IRQHandler                /*  6 */
  handler EXTI1_IRQHandler
  handler EXTI2_IRQHandler
  handler EXTI3_IRQHandler
  handler EXTI4_IRQHandler                /* 10 */
  handler DMA1_Stream0_IRQHandler
  handler DMA1_Stream1_IRQHandler
  handler DMA1_Stream2_IRQHandler
  handler DMA1_Stream3_IRQHandler
  handler DMA1_Stream4_IRQHandler
  handler DMA1_Stream5_IRQHandler
  handler DMA1_Stream6_IRQHandler
  handler ADC_IRQHandler
  handler CAN1_TX_IRQHandler
  handler CAN1_RX0_IRQHandler             /* 20 */
  handler CAN1_RX1_IRQHandler
  handler CAN1_SCE_IRQHandler
  handler EXTI9_5_IRQHandler
  handler TIM1_BRK_TIM9_IRQHandler
  handler TIM1_UP_TIM10_IRQHandler
  handler TIM1_TRG_COM_TIM11_IRQHandler
  handler TIM1_CC_IRQHandler
  handler TIM2_IRQHandler
  handler TIM3_IRQHandler
  handler TIM4_IRQHandler                 /* 30 */
  handler I2C1_EV_IRQHandler
  handler I2C1_ER_IRQHandler
  handler I2C2_EV_IRQHandler
  handler I2C2_ER_IRQHandler
  handler SPI1_IRQHandler
  handler SPI2_IRQHandler
  handler USART1_IRQHandler
  handler USART2_IRQHandler
  handler USART3_IRQHandler
  handler EXTI15_10_IRQHandler            /* 40 */
  handler RTC_Alarm_IRQHandler
  handler OTG_FS_WKUP_IRQHandler
  handler TIM8_BRK_TIM12_IRQHandler
  handler TIM8_UP_TIM13_IRQHandler
  handler TIM8_TRG_COM_TIM14_IRQHandler
  handler TIM8_CC_IRQHandler
  handler DMA1_Stream7_IRQHandler
  handler FSMC_IRQHandler
  handler SDIO_IRQHandler
  handler TIM5_IRQHandler                 /* 50 */
  handler SPI3_IRQHandler
  handler UART4_IRQHandler
  handler UART5_IRQHandler
  handler TIM6_DAC_IRQHandler
  handler TIM7_IRQHandler
  handler DMA2_Stream0_IRQHandler
  handler DMA2_Stream1_IRQHandler
  handler DMA2_Stream2_IRQHandler
  handler DMA2_Stream3_IRQHandler
  handler DMA2_Stream4_IRQHandler         /* 60 */
  handler ETH_IRQHandler
  handler ETH_WKUP_IRQHandler
  handler CAN2_TX_IRQHandler
  handler CAN2_RX0_IRQHandler
  handler CAN2_RX1_IRQHandler
  handler CAN2_SCE_IRQHandler
  handler OTG_FS_IRQHandler
  handler DMA2_Stream5_IRQHandler
  handler DMA2_Stream6_IRQHandler
  handler DMA2_Stream7_IRQHandler         /* 70 */
  handler USART6_IRQHandler
  handler I2C3_EV_IRQHandler
  handler I2C3_ER_IRQHandler
  handler OTG_HS_EP1_OUT_IRQHandler
  handler OTG_HS_EP1_IN_IRQHandler
  handler OTG_HS_WKUP_IRQHandler
  handler OTG_HS_IRQHandler
  handler DCMI_IRQHandler
  handler CRYP_IRQHandler
  handler HASH_RNG_IRQHandler             /* 80 */
  handler FPU_IRQHandler
  .size g_pfnVectors, .-g_pfnVectors

  /* 16 core words and 82 interrupts. */
  .if (. - g_pfnVectors) != 98 * 4
    .error "the vector table must hold 98 words"
  .endif
