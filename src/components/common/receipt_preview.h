// The receipt as the printer will print it: the paper drawn by the ESC/POS
// reader from the very bytes that would be sent.
#pragma once

#include "receipt/receipt.h"

class Dialogs;
class QWidget;

// Opens the preview as a modal dialog through `dialogs` (the picture is the
// QLabel "receiptPicture"; a receipt that cannot be built shows why).
void showReceiptPreview(Dialogs& dialogs, QWidget* parent, const Receipt& receipt);
