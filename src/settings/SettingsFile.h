// The settings file "Vantello.ini": the interface settings and the career list between runs.
#pragma once

#include "core/RunState.h"

// Reads the settings file into the records; a missing or foreign file leaves them as they are.
void Read_Setting_File(Shared& shared);

// Writes the records to the settings file; a failure is not reported.
void Write_Setting_File(const Shared& shared);
