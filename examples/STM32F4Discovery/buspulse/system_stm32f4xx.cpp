// buspulse's clock set-up: the same SystemInit as every other image.
#include "../../../lib/src/stm32f4/CPU/system_stm32f4xx.cpp"
