#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <QImage>
#include <QListWidget>

class ClickLabel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Services;
class Shape;

// A folder list: the folders above the current one, the current one, and its subfolders.
// Double-click or Enter opens a folder.
class FolderList : public QListWidget
{
    Q_OBJECT
public:
    explicit FolderList(QWidget *parent = nullptr);

    QString path() const { return path_; }
    // False, and the list unchanged, when the folder cannot be read.
    bool setPath(const QString &path);

signals:
    void pathChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void openItem(QListWidgetItem *item);

    QString path_;
};

// A picture decoded for the preview, away from the window's thread.
struct PreviewPicture
{
    quint64 selection = 0; // which selection asked for it
    QString path;
    QRect shown;           // where the picture goes, in the window's pixels
    QImage image;
    QString error;
};

// The background image chooser: drives, folders and the JPEG and GIF pictures of a folder,
// a scaled preview, the file's properties, and the chosen name into the main window's
// image name box. Pictures are decoded in a worker; the newest selection wins.
class frmBrowse : public QDialog
{
    Q_OBJECT
public:
    frmBrowse(QLineEdit *imageName, Services &services, QWidget *owner);
    ~frmBrowse() override;

    // The selected file's name without folder; empty while none is selected.
    QString selectedFileName() const;
    // The file list's folder and the selected name, joined by one separator.
    QString fullName() const;

    void Form_Load();
    void Drive1_Change();
    void Dir1_Change();
    void File1_Click();
    void File1_DblClick();
    void chkFull_Click();
    void chkPreview_Click();
    void cmdProp_Click();
    void Command1_Click();
    void Command2_Click();
    void Label1_Click();
    void Label2_Click();
    void Label3_Click();

    ClickLabel *Label1 = nullptr;
    QListWidget *File1 = nullptr;
    QPushButton *cmdProp = nullptr;
    ClickLabel *Label2 = nullptr;
    FolderList *Dir1 = nullptr;
    ClickLabel *Label3 = nullptr;
    QComboBox *Drive1 = nullptr;
    Shape *Shape1 = nullptr;
    Shape *Shape2 = nullptr;
    QLabel *lblPreview = nullptr;
    QLabel *Image1 = nullptr;
    QCheckBox *chkPreview = nullptr;
    QCheckBox *chkFull = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *txtFile = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command1 = nullptr;

signals:
    // The preview shows the picture at path.
    void previewShown(const QString &path);

private:
    void fillFiles();
    void showFailure(const QString &error);
    void startPreview(const QString &path);
    void cancelPreview();
    void previewReady();

    QFutureWatcher<PreviewPicture> preview_;
    quint64 selection_ = 0;

    QLineEdit *imageName_;
    Services &services_;
    QString fileFolder_;
    QStringList patterns_;
};
