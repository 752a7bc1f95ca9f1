// Descriptors 0, 1 and 2 for a program started with some of them closed: until they are open
// again, the first file or socket the program opens would take one of their numbers, and text
// meant for the terminal would land in it.
#pragma once

// Opens /dev/null on each of 0, 1 and 2 that is closed. Call it first thing in main, before
// anything opens a descriptor.
void openStandardDescriptors();
