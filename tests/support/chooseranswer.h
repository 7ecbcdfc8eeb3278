#pragma once

#include <functional>

// Runs open, which shows the background image chooser modally and returns once it is closed;
// meanwhile picks the first picture of the chooser's folder and presses OK. False when no
// chooser showed.
bool pickFirstPicture(const std::function<void()> &open);
