/*
 * Keeps three fixed-size text fields inside the program file, where they can be overwritten in
 * place, and reads them back as strings. A read stops at the first zero byte or after 49
 * characters. SlotFilled then tells a filled-in value from the initial text by its first
 * character.
 */
#include "setup/wizard.h"

namespace norvane {

namespace {

constexpr std::size_t kSlotSize = 49;

// Patchable defaults of the program file, filled in by whoever ships it for one owner.
extern "C" {
// volatile makes the program load these bytes when it runs; without it the compiler could build in
// the initial text and a patched value would go unseen.
volatile const char norvane_domain_slot[kSlotSize + 1] = "#DOMAINNAME######################################";
volatile const char norvane_sender_slot[kSlotSize + 1] = "#FROMMAILADDRESS#################################";
volatile const char norvane_extension_slot[kSlotSize + 1] = "#KARVISEXTENSION#################################";
}

std::string SlotText(const volatile char* slot) {
  std::string text;
  for (std::size_t i = 0; i < kSlotSize && slot[i] != '\0'; ++i) text.push_back(slot[i]);
  return text;
}

}  // namespace

std::string DomainSlot() { return SlotText(norvane_domain_slot); }
std::string SenderSlot() { return SlotText(norvane_sender_slot); }
std::string ExtensionSlot() { return SlotText(norvane_extension_slot); }
bool SlotFilled(const std::string& slot) { return !slot.empty() && slot[0] != '#'; }

}  // namespace norvane
