#include "engine/program_slots.h"

// Patchable fields of the program file. The installer finds them by their markers and overwrites
// them in a copy of the file; volatile keeps every read going to the bytes in the file.
extern "C" {
volatile const char karvis_cgi_directory_slot[kCgiSlotSize + 1] =
    "!!!??:/website/cgi-shl##########################################################"
    "####################";
volatile const char karvis_isp_message_slot[kIspSlotSize + 1] =
    "#ISPMESSAGE#####################################################################"
    "################################################################################"
    "################################################################################"
    "#############################################################################";
}

std::string CgiDirectorySlot() {
  std::string text(kCgiSlotSize, '\0');
  for (std::size_t i = 0; i < kCgiSlotSize; ++i) text[i] = karvis_cgi_directory_slot[i];
  return text;
}

std::string IspMessageSlot() {
  std::string text(kIspSlotSize, '\0');
  for (std::size_t i = 0; i < kIspSlotSize; ++i) text[i] = karvis_isp_message_slot[i];
  return text;
}
