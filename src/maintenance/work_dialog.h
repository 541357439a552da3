#pragma once
// Waiting for long maintenance work without freezing the window.
#include "maintenance/transfer_worker.h"

class QWidget;

namespace work_dialog {

// Runs `job` on a TransferWorker and waits for it while the window keeps painting: a
// window-modal box with the step's text, a bar of the real fraction done and "Отмена" while the
// work may still be called off. Throws what the job threw; TransferCancelled when it was stopped.
void run(QWidget* parent, bool cancellable, const TransferWorker::Job& job);

}  // namespace work_dialog
