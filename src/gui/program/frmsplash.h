#pragma once

#include <QWidget>

class ClickFrame;
class QLabel;
class QTimer;
class Program;

// The start-up window: title and version over the program icon. Opens the main window after
// two seconds or on a click on its frame.
class frmSplash : public QWidget
{
    Q_OBJECT
public:
    explicit frmSplash(Program &program, QWidget *parent = nullptr);

    // Shows the splash modally; returns once it has been unloaded.
    void showModal();

    void Form_Load();
    void Timer1_Timer();
    void Frame1_Click();
    void Form_Click();

    ClickFrame *Frame1 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *lblCompanyProduct = nullptr;
    QLabel *lblProductName = nullptr;
    QLabel *lblPlatform = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *lblWarning = nullptr;
    QTimer *Timer1 = nullptr;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Program &program_;
    bool pressed_ = false;
};
