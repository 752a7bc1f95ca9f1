// The mouse pointer over the main window: default, or the hourglass while a command runs.
#pragma once

class PointerService {
public:
    virtual ~PointerService() = default;
    virtual void showHourglass() = 0;
    virtual void showDefault() = 0;
};
