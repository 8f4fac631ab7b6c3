// The adapter search dialog: probes the serial ports one at a time with a
// search worker until the adapter answers, every port is probed, or Stop.
#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

#include "adapter/qz_jtag_api.h"
#include "ui_formSearchDevice.h"

class QTimer;

class TfrmSearchDevice : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSearchDevice(QWidget* Owner);
    ~TfrmSearchDevice() override;

    void BuildPortList();
    void tmProcessTimer();
    void ProbePort();
    void JtagApiTerminate(platform::TThread* Sender);
    void btnStopClick();

    Ui::TfrmSearchDevice ui;
    QTimer* tmProcess = nullptr;

    int FirstTick = 1;
    int InTimer = 0;
    QStringList PortList;
    c_qz_jtag_api* JtagApi = nullptr;
    QString PortName;
    QString DeviceName;
    QString FuncName;
    int TRXDebug = 0;

public slots:
    // The close box and Escape act as Stop while a probe runs.
    void reject() override;

private:
    // Alive as long as the dialog: a worker's completion handler checks it.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

extern TfrmSearchDevice* frmSearchDevice;
