// Board support for ST's STM32F4 Discovery board: the board's values, the
// console (USART3 on PD8/PD9, descriptor 1) and the hooks through which
// board-independent code reaches the board's wiring. None of those devices is
// wired on this board, so each hook does nothing or answers a constant.
#pragma once

extern "C" {

// Board values. The one the library reads, OSC0 (the main crystal, Hz), is
// declared by the device header, stm32f4xx.h.
extern unsigned int INTOSC;
extern unsigned int RTCOSC;  // real-time-clock crystal, Hz
extern unsigned int currentCpuFreq;
extern float VREF0;  // analog reference, V

// Board start-up: opens the console as descriptor 1. The buspulse build has
// no console; its bsp_init does nothing and answers 0.
#if defined(BSP_BUILD_BUSPULSE)
int bsp_init(void);
#else
void bsp_init(void);
#endif

void bsp_GPIO_init(void);
void bsp_uart_init(void);
void bsp_ssp_init(void);
void bsp_iic_init(void);
void bsp_SD_init(void);

// Console character hooks; console output itself goes through descriptor 1.
void consoleputc(char c);
char consolegetc(void);

// VS10xx audio decoder control lines.
void vs10XXclearXCS(void);
void vs10XXsetXCS(void);
int vs10XXDREQ(void);

// Memory card; shaped like a block device's power, detect, writeprotected
// and select operations.
void bsppowermemcard(char onoff);
char bspmemcardpresent(void);
char bspmemcardwriteprotected(void);
void bspmemcardselect(char YESNO);

}  // extern "C"
