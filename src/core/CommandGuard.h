// Knows whether a printer command (the load, an NV clear) is running. One runs at a time: its
// waits keep the window alive, and a second command would share the link half used. Commands
// hold the guard for their whole length; the window asks it before START, Set > Interface and
// a close.
#pragma once

class CommandGuard {
public:
    // Held by a command from its start to its end, released when it goes. It is not held when
    // another command was already running: the caller then does nothing.
    class Hold {
    public:
        explicit Hold(CommandGuard& guard) : guard_(guard), held_(!guard.running_) {
            guard_.running_ = true;
        }
        ~Hold() {
            if (held_)
                guard_.running_ = false;
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        explicit operator bool() const { return held_; }

    private:
        CommandGuard& guard_;
        bool held_;
    };

    bool running() const { return running_; }

private:
    bool running_ = false;
};
