#pragma once

// The font the fixed layouts were measured with: Arial-sized, 8.25 points.
void applyAppearance();
