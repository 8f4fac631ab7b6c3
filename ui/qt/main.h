// The main window: device fields, image file and config.ini, flash commands,
// state line, gauge and log of every worker report sent to it.
#pragma once

#include <QWidget>
#include <memory>

#include "adapter/qz_jtag_api.h"
#include "platform/memory_stream.h"
#include "platform/window.h"
#include "ui_main.h"

class QFileDialog;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* Owner = nullptr);
    ~TfrmMain() override;

    void AddLog(const QString& text, int flag);
    void ProcessCopyData(const void* record, std::uint32_t size_bytes);
    void LoadConfig();
    void SaveConfig();
    // 0 when loaded, 1 when refused after its message.
    int LoadImage();
    // The search gate: false after its message when the device or port is unknown.
    bool DeviceGate();
    void StartFlashWrite();
    void StartFlashVerify();
    void JtagApiTerminate(platform::TThread* Sender);

    void FormActivate();
    void btnSearchDeviceClick();
    void btnSelectModuleClick();
    void btnSelectImageNameClick();
    void btnWriteFlashClick();
    void btnVerifyFlashClick();
    void btnStopClick();

    platform::window_handle Handle() const { return handle_; }

    Ui::TfrmMain ui;
    QFileDialog* OpenDialog = nullptr;

    QString AppPath;
    int FirstActivate = 0;
    c_qz_jtag_api* JtagApi = nullptr;
    // Shared with the running worker, which keeps it alive until it is gone.
    std::shared_ptr<platform::memory_stream> ImageStream;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormWndProc(const platform::copy_data_struct& message);
    void StartFlashJob(bool verify);
    void setCommandsEnabled(bool enabled);

    platform::window_handle handle_ = 0;
    bool inFirstActivate_ = false;
    bool closePending_ = false;
    // Alive as long as the window: a worker's completion handler checks it.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

extern TfrmMain* frmMain;

// Image files of this size or more do not fit the jobs' 32-bit offsets.
constexpr qint64 kMaxImageBytes = qint64(1) << 31;
