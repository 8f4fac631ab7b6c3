// The search dialog: port list, timer-driven probes and their completion.
#include "formSearchDevice.h"

#include <QTimer>

#include "app_support.h"
#include "main.h"
#include "ui/core/worker_start.h"

TfrmSearchDevice* frmSearchDevice = nullptr;

namespace {
constexpr int kTickMs = 100;
constexpr int kModalResultOk = 1;
}  // namespace

TfrmSearchDevice::TfrmSearchDevice(QWidget* Owner) : QDialog(Owner) {
    ui.setupUi(this);
    setFont(formFont(12));
    QFont bold = formFont(12);
    bold.setBold(true);
    ui.lbMsg->setFont(bold);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size());
    tmProcess = new QTimer(this);
    tmProcess->setInterval(kTickMs);
    connect(tmProcess, &QTimer::timeout, this, handler(this, &TfrmSearchDevice::tmProcessTimer));
    connect(ui.btnStop, &QPushButton::clicked, this,
            handler(this, &TfrmSearchDevice::btnStopClick));
    tmProcess->start();
}

TfrmSearchDevice::~TfrmSearchDevice() = default;

void TfrmSearchDevice::BuildPortList() { PortList = sortPortNames(systemPortNames()); }

void TfrmSearchDevice::tmProcessTimer() {
    tmProcess->stop();
    if (InTimer != 0) return;
    InTimer = 1;
    if (FirstTick != 0) {
        FirstTick = 0;
        ui.cgProcess->setMinValue(0);
        ui.cgProcess->setMaxValue(static_cast<int>(PortList.size()));
        ui.cgProcess->setProgress(0);
        if (PortList.isEmpty())
            done(kModalResultOk);
        else
            ProbePort();
    } else if (ui.cgProcess->Progress() < ui.cgProcess->MaxValue()) {
        ProbePort();
    } else {
        done(kModalResultOk);
    }
    InTimer = 0;
}

void TfrmSearchDevice::ProbePort() {
    const QString name = PortList.at(ui.cgProcess->Progress());
    ui.lbMsg->setText(QStringLiteral("탐색 포트 : ") + name);
    ui.lbMsg->adjustSize();
    ui_core::worker_settings settings;
    settings.debug = TRXDebug != 0;
    settings.window = frmMain != nullptr ? frmMain->Handle() : 0;
    settings.port_name = name.toStdString();
    settings.retry_count = 1;
    settings.set_job = &c_qz_jtag_api::set_job_search;
    ui_core::worker_hooks hooks;
    hooks.on_done = [this](c_qz_jtag_api* sender) { JtagApiTerminate(sender); };
    hooks.on_failure = [this] { done(kModalResultOk); };
    ui_core::start_worker(JtagApi, settings, lifetime_, std::move(hooks));
}

void TfrmSearchDevice::JtagApiTerminate(platform::TThread* Sender) {
    auto* api = static_cast<c_qz_jtag_api*>(Sender);
    if (api->user_stopped != 0) {
        done(kModalResultOk);
    } else if (api->found != 0) {
        PortName = QString::fromUtf8(api->port_name);
        DeviceName = QString::fromStdString(api->device_name);
        FuncName = QString::fromStdString(api->func_name);
        done(kModalResultOk);
    } else {
        ui.cgProcess->setProgress(ui.cgProcess->Progress() + 1);
        tmProcess->start();
    }
    JtagApi = nullptr;
}

void TfrmSearchDevice::btnStopClick() {
    if (JtagApi != nullptr) JtagApi->Terminate();
}

void TfrmSearchDevice::reject() {
    // While a probe runs the dialog ends through its completion, with empty
    // results; otherwise at once.
    if (JtagApi != nullptr) {
        JtagApi->Terminate();
        return;
    }
    tmProcess->stop();
    done(kModalResultOk);
}
