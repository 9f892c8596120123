/*
 * Builds the receipt's bytes, reads them back with the ESC/POS reader and shows the picture drawn
 * from that reading in a modal dialog, or the first error met.
 */
#include "components/common/receipt_preview.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "components/common/dialogs.h"
#include "receipt/escpos_reader.h"

void showReceiptPreview(Dialogs& dialogs, QWidget* parent, const Receipt& receipt) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("receiptPreview"));
  dialog.setWindowTitle(QStringLiteral("Receipt preview"));
  dialog.setModal(true);
  auto* column = new QVBoxLayout(&dialog);

  auto* picture = new QLabel(&dialog);
  picture->setObjectName(QStringLiteral("receiptPicture"));
  picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  const ReceiptResult built = receiptBytes(receipt);
  // The reader runs only when building succeeded; otherwise an empty Reading stands and the build
  // error is shown.
  const escpos::Reading reading = built.ok ? escpos::read(built.bytes) : escpos::Reading{};
  if (!built.ok) {
    picture->setText(built.error);
  } else if (!reading.ok) {
    picture->setText(QStringLiteral("Cannot read the receipt: ") + reading.error);
  } else {
    picture->setPixmap(QPixmap::fromImage(escpos::picture(reading, receipt.settings.paper)));
  }
  auto* scroll = new QScrollArea(&dialog);
  scroll->setWidget(picture);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: #e0e0e0; }"));
  // Minimum width is the paper's dot width plus 40, e.g. 576 dots gives 616; minimum height is
  // 600.
  scroll->setMinimumSize(receipt.settings.paper.dots + 40, 600);
  column->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* close = new QPushButton(QStringLiteral("Close"), &dialog);
  close->setObjectName(QStringLiteral("closePreview"));
  // Close accepts the dialog; nothing else is returned to the caller.
  QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
  buttons->addWidget(close);
  column->addLayout(buttons);
  dialogs.exec(dialog);
}
