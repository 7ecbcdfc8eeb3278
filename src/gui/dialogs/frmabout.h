#pragma once

#include <QDialog>
#include <array>

class ClickLabel;
class QLabel;
class QPushButton;
class QTimer;
class Services;

// The about box: title and version, a cup of pencils in which two pencils swap colours once
// a second, the system information tool and the maker's web page.
class frmAbout : public QDialog
{
    Q_OBJECT
public:
    frmAbout(Services &services, QWidget *owner);

    void Form_Load();
    void Timer1_Timer();
    void cmdOK_Click();
    void cmdSysInfo_Click();
    void Label4_Click();

    std::array<QLabel *, 2> Image2{};
    QLabel *lblTitle = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *lblDescription = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label5 = nullptr;
    ClickLabel *Label4 = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdSysInfo = nullptr;
    QTimer *Timer1 = nullptr;

    int flag() const { return flag_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Services &services_;
    qint16 flag_ = 0;
};

// Opens the maker's web page with the desktop's browser; only web addresses are handed on.
void openMakerPage(Services &services, QWidget *owner);
