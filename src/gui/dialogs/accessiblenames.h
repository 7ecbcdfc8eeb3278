#pragma once

class frmAbout;
class frmBrowse;

// Names, descriptions and label buddies for screen readers.
void nameChooserControls(frmBrowse &chooser);
void nameAboutControls(frmAbout &box);
