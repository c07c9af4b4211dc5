// Board support of the STM32F4 Discovery board.
#include "stm32f4xx.h"

// Board values: the oscillators and the analog reference of the board.
extern "C" {
unsigned int OSC0 = 8000000;   // main crystal (HSE), Hz; read by the clock code
unsigned int INTOSC = 4000000; // internal-oscillator value of the board
unsigned int RTCOSC = 32768;   // RTC crystal (LSE), Hz
unsigned int currentCpuFreq;   // current CPU frequency; not kept up to date
float VREF0 = 3.3f;            // analog reference, volts
}
