// The vector table at the start of flash: 98 words, SP first, then the
// handlers with the Thumb bit set, reserved words zero.
#include <array>
#include <string>

#include "chip.hpp"

namespace {

constexpr int kWords = 98;

// RM0090's order; "" marks a reserved word, word 0 is the stack pointer.
const std::array<std::string, kWords> kNames = {
    "", "Reset_Handler", "NMI_Handler", "HardFault_Handler", "MemManage_Handler", "BusFault_Handler",
    "UsageFault_Handler", "", "", "", "", "SVC_Handler", "DebugMon_Handler", "", "PendSV_Handler",
    "SysTick_Handler",
    // interrupts 0 to 81
    "WWDG_IRQHandler", "PVD_IRQHandler", "TAMP_STAMP_IRQHandler", "RTC_WKUP_IRQHandler", "FLASH_IRQHandler",
    "RCC_IRQHandler", "EXTI0_IRQHandler", "EXTI1_IRQHandler", "EXTI2_IRQHandler", "EXTI3_IRQHandler",
    "EXTI4_IRQHandler", "DMA1_Stream0_IRQHandler", "DMA1_Stream1_IRQHandler", "DMA1_Stream2_IRQHandler",
    "DMA1_Stream3_IRQHandler", "DMA1_Stream4_IRQHandler", "DMA1_Stream5_IRQHandler",
    "DMA1_Stream6_IRQHandler", "ADC_IRQHandler", "CAN1_TX_IRQHandler", "CAN1_RX0_IRQHandler",
    "CAN1_RX1_IRQHandler", "CAN1_SCE_IRQHandler", "EXTI9_5_IRQHandler", "TIM1_BRK_TIM9_IRQHandler",
    "TIM1_UP_TIM10_IRQHandler", "TIM1_TRG_COM_TIM11_IRQHandler", "TIM1_CC_IRQHandler", "TIM2_IRQHandler",
    "TIM3_IRQHandler", "TIM4_IRQHandler", "I2C1_EV_IRQHandler", "I2C1_ER_IRQHandler", "I2C2_EV_IRQHandler",
    "I2C2_ER_IRQHandler", "SPI1_IRQHandler", "SPI2_IRQHandler", "USART1_IRQHandler", "USART2_IRQHandler",
    "USART3_IRQHandler", "EXTI15_10_IRQHandler", "RTC_Alarm_IRQHandler", "OTG_FS_WKUP_IRQHandler",
    "TIM8_BRK_TIM12_IRQHandler", "TIM8_UP_TIM13_IRQHandler", "TIM8_TRG_COM_TIM14_IRQHandler",
    "TIM8_CC_IRQHandler", "DMA1_Stream7_IRQHandler", "FSMC_IRQHandler", "SDIO_IRQHandler", "TIM5_IRQHandler",
    "SPI3_IRQHandler", "UART4_IRQHandler", "UART5_IRQHandler", "TIM6_DAC_IRQHandler", "TIM7_IRQHandler",
    "DMA2_Stream0_IRQHandler", "DMA2_Stream1_IRQHandler", "DMA2_Stream2_IRQHandler",
    "DMA2_Stream3_IRQHandler", "DMA2_Stream4_IRQHandler", "ETH_IRQHandler", "ETH_WKUP_IRQHandler",
    "CAN2_TX_IRQHandler", "CAN2_RX0_IRQHandler", "CAN2_RX1_IRQHandler", "CAN2_SCE_IRQHandler",
    "OTG_FS_IRQHandler", "DMA2_Stream5_IRQHandler", "DMA2_Stream6_IRQHandler", "DMA2_Stream7_IRQHandler",
    "USART6_IRQHandler", "I2C3_EV_IRQHandler", "I2C3_ER_IRQHandler", "OTG_HS_EP1_OUT_IRQHandler",
    "OTG_HS_EP1_IN_IRQHandler", "OTG_HS_WKUP_IRQHandler", "OTG_HS_IRQHandler", "DCMI_IRQHandler",
    "CRYP_IRQHandler", "HASH_RNG_IRQHandler", "FPU_IRQHandler"};

uint32_t vector(f4sim::Board& board, int word) { return board.read32(chip::FLASH_BASE + 4 * word); }

bool reserved(int word) { return word > 0 && kNames[word].empty(); }

class DefaultVectors : public ::testing::TestWithParam<std::string> {};

// Without handlers of its own an image sends every exception and interrupt
// to Default_Handler.
TEST_P(DefaultVectors, EveryHandlerWordIsDefaultHandler) {
  f4sim::Board board;
  board.load(f4test::image(GetParam()));
  ASSERT_EQ(board.symbol("g_pfnVectors"), chip::FLASH_BASE);
  EXPECT_EQ(board.symbol_size("g_pfnVectors"), 4u * kWords);

  const uint32_t fallback = board.symbol("Default_Handler") | 1;
  EXPECT_EQ(vector(board, 0), chip::stack_top);
  EXPECT_EQ(vector(board, 1), board.symbol("Reset_Handler") | 1);
  for (int word = 2; word < kWords; ++word) {
    const uint32_t expected = reserved(word) ? 0 : fallback;
    EXPECT_EQ(vector(board, word), expected) << "word " << word << " " << kNames[word];
  }
}

INSTANTIATE_TEST_SUITE_P(Images, DefaultVectors,
                         ::testing::Values("startup-minimal", "startup-probe", "support-test", "memcard",
                                           "blink"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// A program that defines a handler of the table's name takes its word; with
// every name defined, each word names its own function, in the manual's order.
TEST(VectorTable, ProgramHandlersTakeTheirWords) {
  f4sim::Board board;
  board.load(f4test::image("startup-handlers"));
  for (int word = 1; word < kWords; ++word) {
    const uint32_t value = vector(board, word);
    if (reserved(word)) {
      EXPECT_EQ(value, 0u) << "word " << word;
      continue;
    }
    EXPECT_EQ(value & 1, 1u) << "word " << word << " lacks the Thumb bit";
    EXPECT_EQ(value & ~1u, board.symbol(kNames[word])) << "word " << word;
    EXPECT_EQ(board.symbol_at(value & ~1u), kNames[word]) << "word " << word;
  }
}

// An exception, or an enabled interrupt, without a handler of its own stops
// the image for good in Default_Handler's loop.
TEST(VectorTable, UnhandledExceptionStopsInDefaultHandler) {
  struct Case {
    const char* what;
    int exception;
    uint32_t enable_register, enable_bit;  // NVIC_ISERn for an interrupt, else 0
  };
  const Case cases[] = {
      {"NMI", 2, 0, 0},
      {"HardFault", 3, 0, 0},
      {"USART3 interrupt (39)", 16 + 39, chip::NVIC_ISER0 + 4, 1u << (39 - 32)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f4sim::Board board;
    chip::boot_to_main(board, "startup-minimal");
    if (c.enable_register) board.write32(c.enable_register, c.enable_bit);
    board.pend(c.exception);
    const f4sim::Halt halt = board.run(100'000);
    EXPECT_EQ(halt.reason, f4sim::Stop::SelfLoop) << halt.detail;
    EXPECT_EQ(halt.pc, board.symbol("Default_Handler"));
  }
}

}  // namespace
