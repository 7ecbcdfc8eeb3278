#pragma once

class frmHtml;

// Names, descriptions and label buddies for screen readers. The descriptions of the colour
// controls and the names of the swatches follow the values as they change.
void nameMainWindowControls(frmHtml &window);
