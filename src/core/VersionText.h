// The program's version as the title dialog and the console loader show it.
#pragma once

#include <QString>

// "Version " + major in upper-case hex + "." + the last two digits of minor + 100:
// 2 and 15 give "Version 2.15", 2 and 5 give "Version 2.05", 10 and 15 give "Version A.15".
QString versionText(int major, int minor);
