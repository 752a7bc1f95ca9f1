// The program's icon (a receipt printer, vantello.svg compiled into the window library): the
// window icon of every window and the logo of the title dialog.
#pragma once

#include <QIcon>

QIcon programIcon();
