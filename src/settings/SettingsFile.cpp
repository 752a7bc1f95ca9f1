#include "settings/SettingsFile.h"

void Read_Setting_File(Shared&) {}

void Write_Setting_File(const Shared&) {}
