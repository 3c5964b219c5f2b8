#pragma once
// How the window program draws, set once at start-up before any window, one side per system.
// On Windows every font it uses is one the system draws as itself with both Latin and Cyrillic
// letters (the system's own choice, its substitute, or a common sans font), and a tooltip's text
// can be read against its background; elsewhere the system's look stands as it is.
class QApplication;

void UseSystemLook(QApplication &application);
