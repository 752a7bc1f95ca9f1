#include "platform/StandardDescriptors.h"

#include <cerrno>
#include <fcntl.h>

void openStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is fd itself: the ones below it are open by now.
        ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    }
}
