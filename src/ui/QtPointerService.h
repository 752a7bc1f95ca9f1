// The real mouse pointer: Qt's override cursor, the wait cursor while a command runs.
// Showing the hourglass twice still needs only one showDefault to restore the pointer.
#pragma once

#include "core/PointerService.h"

class QtPointerService : public PointerService {
public:
    ~QtPointerService() override;
    void showHourglass() override;
    void showDefault() override;

private:
    bool hourglass_ = false;
};
