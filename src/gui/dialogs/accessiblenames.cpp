#include "gui/dialogs/accessiblenames.h"
#include "gui/dialogs/frmabout.h"
#include "gui/dialogs/frmbrowse.h"
#include "gui/platform/widgets.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

void nameChooserControls(frmBrowse &chooser)
{
    chooser.Label1->setBuddy(chooser.File1);
    chooser.File1->setAccessibleName(QStringLiteral("Picture files"));
    chooser.File1->setAccessibleDescription(QStringLiteral("JPEG and GIF pictures in the chosen folder"));
    chooser.Label2->setBuddy(chooser.Dir1);
    chooser.Dir1->setAccessibleName(QStringLiteral("Folders"));
    chooser.Dir1->setAccessibleDescription(QStringLiteral("Enter opens a folder"));
    chooser.Label3->setBuddy(chooser.Drive1);
    chooser.Drive1->setAccessibleName(QStringLiteral("Drive"));
    chooser.Drive1->view()->setAccessibleName(QStringLiteral("Drives"));
    chooser.Label4->setBuddy(chooser.txtFile);
    chooser.txtFile->setAccessibleName(QStringLiteral("Chosen file name"));
    chooser.cmdProp->setAccessibleDescription(QStringLiteral("Show the chosen file's properties"));
    chooser.Image1->setAccessibleName(QStringLiteral("Preview of the chosen picture"));
}

void nameAboutControls(frmAbout &box)
{
    for (QLabel *picture : box.Image2)
        picture->setAccessibleName(QStringLiteral("A cup of coloured pencils"));
    box.Label4->setAccessibleName(QStringLiteral("Web page ") + box.Label4->text());
    box.Label4->setAccessibleDescription(QStringLiteral("Opens the maker's web page"));
    box.cmdSysInfo->setAccessibleDescription(QStringLiteral("Start the system information tool"));
}
