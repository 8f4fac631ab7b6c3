// The module update dialog: lists the module folders, shows the chosen
// module's description and writes its image into the adapter.
#pragma once

#include <QDialog>
#include <memory>

#include "adapter/qz_jtag_api.h"
#include "platform/memory_stream.h"
#include "platform/window.h"
#include "ui_formModuleUpdate.h"

class TfrmModuleUpdate : public QDialog {
    Q_OBJECT
public:
    explicit TfrmModuleUpdate(QWidget* Owner);
    ~TfrmModuleUpdate() override;

    void ListModules();
    void lbModuleListClick();
    void btnWriteFlashClick();
    void StartModuleWrite();
    void btnStopClick();
    void btnCloseClick();
    void JtagApiTerminate(platform::TThread* Sender);
    int ProcessCopyData(const void* record, std::uint32_t size_bytes);
    void SetState(const QString& text);

    // The module folder beside the program file.
    QString ModuleFolder() const;
    platform::window_handle Handle() const { return handle_; }

    Ui::TfrmModuleUpdate ui;

    c_qz_jtag_api* JtagApi = nullptr;
    QString PortName;
    QString AppPath;
    // Shared with the running worker, which keeps it alive until it is gone.
    std::shared_ptr<platform::memory_stream> ModuleStream;
    int TRXDebug = 0;

public slots:
    // Closing is refused while a module write runs.
    void reject() override;

private:
    void FormCreate();
    void FormWndProc(const platform::copy_data_struct& message);
    void setWriting(bool writing);

    platform::window_handle handle_ = 0;
    // Alive as long as the dialog: a worker's completion handler checks it.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

extern TfrmModuleUpdate* frmModuleUpdate;
