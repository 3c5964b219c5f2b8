#include "app/StartLook.h"

// Fontconfig gives every family a font that has the text's letters, and the styles' tooltips
// are legible: nothing to mend.
void UseSystemLook(QApplication &)
{
}
