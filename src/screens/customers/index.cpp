/*
 * Shows the customers as painted cards in a wrapping list view. CustomerListModel keeps every
 * loaded customer in all_ and the filtered subset in customers_. setCustomers and setFilter
 * rebuild the subset with a model reset, while prepend and replace update both lists in place.
 * CustomerCardDelegate paints each row at a fixed 200×64 through singleCustomer. CustomersIndex
 * loads the customers once, sends the search text and status choice to setFilter, and switches a
 * stacked body between the empty panel, the grid and the no-match text whenever rows are inserted
 * or the model resets. The add and edit dialogs pass their saved customer back through prepend and
 * replace.
 */
#include "screens/customers/index.h"

#include <QComboBox>
#include <QDebug>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>

#include "components/common/colors.h"
#include "components/common/text.h"
#include "components/widgets/icons.h"
#include "components/widgets/outlined_text_field.h"
#include "db/app_data.h"
#include "screens/app_context.h"
#include "screens/customers/add_customer.h"
#include "screens/customers/edit_customer.h"

// Returns the first character uppercased. An empty name gives an empty string, and the avatar then
// shows no letter.
QString CustomerCard::initial(const CustomerModel& c) { return c.fullName.left(1).toUpper(); }

QString CustomerCard::phoneText(const CustomerModel& c) { return c.phone.isEmpty() ? QStringLiteral("N/A") : c.phone; }

// Draws in layers: a tinted rounded card, the avatar circle with its initial, two centred text
// lines, and for archived customers a veil and a tag. save and restore return the painter to its
// earlier state.
void singleCustomer(QPainter& p, const QRectF& rect, const CustomerModel& c) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QColor tint = primaryColor;
  // Alpha 26 of 255 gives about a 10% tint of the primary colour.
  tint.setAlpha(26);
  p.setPen(Qt::NoPen);
  p.setBrush(tint);
  p.drawRoundedRect(rect, 10, 10);

  const QRectF inner = rect.adjusted(15, 10, -15, -10);
  // A 40 px avatar, vertically centred in the inner rect, which is the card inset by 15 px on the
  // left and right and 10 px on the top and bottom.
  const qreal d = 40;
  const QRectF avatar(inner.left(), inner.center().y() - d / 2, d, d);
  p.setBrush(primaryColor);
  p.drawEllipse(avatar);
  QFont f = p.font();
  f.setPixelSize(20);
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(avatar, Qt::AlignCenter, CustomerCard::initial(c));

  // The text area starts 10 px right of the avatar. On a 200-wide card the inner rect is 170 wide,
  // so the text is 170 − 40 − 10 = 120 px wide.
  const QRectF textBox(avatar.right() + 10, inner.top(), inner.right() - avatar.right() - 10, inner.height());
  QFont nameFont = p.font();
  nameFont.setPixelSize(14);
  nameFont.setWeight(QFont::DemiBold);
  QFont phoneFont = p.font();
  phoneFont.setPixelSize(13);
  phoneFont.setWeight(QFont::Normal);
  const QFontMetricsF nm(nameFont);
  const QFontMetricsF pm(phoneFont);
  // Centres the block formed by the name line, a 2 px gap and the phone line within the text area.
  const qreal top = textBox.center().y() - (nm.height() + pm.height() + 2) / 2;
  p.setFont(nameFont);
  p.setPen(QColor(29, 27, 32));
  // Elided to the text width, so a long name ends in an ellipsis instead of running past the card.
  p.drawText(QRectF(textBox.left(), top, textBox.width(), nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             nm.elidedText(c.fullName, Qt::ElideRight, textBox.width()));
  p.setFont(phoneFont);
  p.setPen(QColor(66, 66, 66));
  p.drawText(QRectF(textBox.left(), top + nm.height() + 2, textBox.width(), pm.height()),
             Qt::AlignLeft | Qt::AlignVCenter,
             pm.elidedText(CustomerCard::phoneText(c), Qt::ElideRight, textBox.width()));
  if (CustomerCard::archived(c)) {
    // Archived: veiled, with a small tag at the top right.
    p.setPen(Qt::NoPen);
    // Semi-transparent white over the whole card fades everything already drawn.
    p.setBrush(QColor(255, 255, 255, 130));
    p.drawRoundedRect(rect, 10, 10);
    QFont tagFont = p.font();
    tagFont.setPixelSize(10);
    tagFont.setWeight(QFont::DemiBold);
    p.setFont(tagFont);
    // A 58×16 tag placed 4 px from the card's top and right edges.
    const QRectF tag(rect.right() - 62, rect.top() + 4, 58, 16);
    p.setBrush(QColor(97, 97, 97));
    p.drawRoundedRect(tag, 8, 8);
    p.setPen(Qt::white);
    p.drawText(tag, Qt::AlignCenter, QStringLiteral("Archived"));
  }
  p.restore();
}

// A flat list: a valid parent has no child rows.
int CustomerListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(customers_.size());
}

QVariant CustomerListModel::data(const QModelIndex& index, int role) const {
  // Rejects invalid indexes and indexes that do not belong to this model.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const CustomerModel& c = customer(index.row());
  switch (role) {
    case Qt::DisplayRole: return c.fullName;
    case IdRole: return c.id;
    case PhoneRole: return CustomerCard::phoneText(c);
    case InitialRole: return CustomerCard::initial(c);
    default: return {};
  }
}

// Replaces the whole list and reapplies the current filter, which resets the model.
void CustomerListModel::setCustomers(std::vector<CustomerModel> customers) {
  all_ = std::move(customers);
  refilter();
}

// Always added to all_. If the customer fails the current filter, no row is inserted and no signal
// is emitted.
void CustomerListModel::prepend(const CustomerModel& customer) {
  all_.insert(all_.begin(), customer);
  if (!passes(customer)) return;
  beginInsertRows(QModelIndex(), 0, 0);
  customers_.insert(customers_.begin(), customer);
  endInsertRows();
}

// Status is checked before the text. Under Active, an archived customer fails whatever the query.
// With an empty query, every customer the status allows passes.
bool CustomerListModel::passes(const CustomerModel& c) const {
  const bool archived = CustomerCard::archived(c);
  if (status_ == Status::Active && archived) return false;
  if (status_ == Status::Archived && !archived) return false;
  if (query_.isEmpty()) return true;
  return c.fullName.contains(query_, Qt::CaseInsensitive) || c.phone.contains(query_, Qt::CaseInsensitive) ||
         c.email.contains(query_, Qt::CaseInsensitive);
}

// The text is trimmed, so "  ann " matches "Joanna" in any case.
void CustomerListModel::setFilter(const QString& text, Status status) {
  query_ = text.trimmed();
  status_ = status;
  refilter();
}

// The subset is built first, then swapped in inside a reset, so views reload every row.
void CustomerListModel::refilter() {
  std::vector<CustomerModel> shown;
  shown.reserve(all_.size());
  for (const CustomerModel& c : all_)
    if (passes(c)) shown.push_back(c);
  beginResetModel();
  customers_ = std::move(shown);
  endResetModel();
}

// Updates the customer in place in both lists without running the filter again. A customer that no
// longer matches stays shown until the filter is next applied.
void CustomerListModel::replace(const CustomerModel& customer) {
  for (CustomerModel& c : all_)
    if (c.id == customer.id) c = customer;
  for (std::size_t i = 0; i < customers_.size(); ++i) {
    if (customers_[i].id != customer.id) continue;
    customers_[i] = customer;
    const QModelIndex at = index(int(i));
    Q_EMIT dataChanged(at, at);
  }
}

// Paints at the top-left of the cell at the fixed card size. Nothing is drawn for a model of
// another type.
void CustomerCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const auto* model = qobject_cast<const CustomerListModel*>(index.model());
  if (!model) return;
  const QRectF card(option.rect.x(), option.rect.y(), CustomerCard::kWidth, CustomerCard::kHeight);
  singleCustomer(*painter, card, model->customer(index.row()));
  // This hover state arrives because the view has mouse tracking turned on.
  if (option.state & QStyle::State_MouseOver) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor hover = primaryColor;
    hover.setAlpha(20);
    painter->setPen(Qt::NoPen);
    painter->setBrush(hover);
    painter->drawRoundedRect(card, 10, 10);
    painter->restore();
  }
}

// Every card is the same size, which matches setUniformItemSizes on the view.
QSize CustomerCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return QSize(CustomerCard::kWidth, CustomerCard::kHeight);
}

namespace {
// Builds both Add buttons; only the object name tells them apart.
QPushButton* addCustomerButton(QWidget* parent, const char* name) {
  auto* b = new QPushButton(makeIcon(Icon::PersonAdd, primaryColor, 20), QStringLiteral("Add Customer"), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #79747e; border-radius: 20px; color: %1; "
                                  "background: transparent; padding: 20px; font-size: 14px; font-weight: 600; }"
                                  "QPushButton:hover { background: rgba(59,105,57,20); }")
                       .arg(primaryColor.name()));
  return b;
}
}  // namespace

CustomersIndex::CustomersIndex(AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("customersIndex"));
  model_ = new CustomerListModel(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(20);

  auto* header = new QHBoxLayout();
  auto* title = text(QStringLiteral("Customers"), {.weight = 600, .size = 22}, this);
  title->setObjectName(QStringLiteral("title"));
  header->addWidget(title);
  header->addStretch(1);
  headerAdd_ = addCustomerButton(this, "headerAddCustomer");
  connect(headerAdd_, &QPushButton::clicked, this, [this] { openAdd(); });
  header->addWidget(headerAdd_);
  column->addLayout(header);

  auto* tools = new QHBoxLayout();
  tools->setSpacing(12);
  search_ = new OutlinedTextField(QStringLiteral("Search name, phone or email"), QString(), this);
  search_->setObjectName(QStringLiteral("customerSearch"));
  search_->lineEdit()->setObjectName(QStringLiteral("customerSearchEdit"));
  search_->setTrailingIcon(Icon::Search);
  tools->addWidget(search_, 1);
  statusFilter_ = new QComboBox(this);
  statusFilter_->setObjectName(QStringLiteral("statusFilter"));
  statusFilter_->addItem(QStringLiteral("All customers"), int(CustomerListModel::Status::All));
  statusFilter_->addItem(QStringLiteral("Active"), int(CustomerListModel::Status::Active));
  statusFilter_->addItem(QStringLiteral("Archived"), int(CustomerListModel::Status::Archived));
  statusFilter_->setMinimumHeight(48);
  statusFilter_->setMinimumWidth(170);
  {
    QFont f = statusFilter_->font();
    f.setPixelSize(14);
    statusFilter_->setFont(f);
  }
  tools->addWidget(statusFilter_);
  column->addLayout(tools);
  // Reads both controls, so a change to either one applies the search text and the status
  // together.
  auto refilter = [this] {
    model_->setFilter(search_->text(), CustomerListModel::Status(statusFilter_->currentData().toInt()));
  };
  connect(search_->lineEdit(), &QLineEdit::textChanged, this, refilter);
  // activated fires only on a user choice, not when the index is changed in code.
  connect(statusFilter_, &QComboBox::activated, this, refilter);

  // Page order sets the indexes that showBody and showsEmptyPanel rely on: 0 is the empty panel, 1
  // the grid, 2 the no-match text.
  body_ = new QStackedWidget(this);
  auto* empty = new QFrame(body_);
  empty->setObjectName(QStringLiteral("emptyPanel"));
  empty->setStyleSheet(QStringLiteral("#emptyPanel { background: #f2f2f2; border-radius: 12px; }"));
  auto* emptyColumn = new QVBoxLayout(empty);
  emptyColumn->addStretch(1);
  auto* people = new QLabel(empty);
  people->setPixmap(makeIcon(Icon::People, primaryColor, 50).pixmap(50, 50));
  people->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(people);
  auto* none = text(QStringLiteral("No customers found"), {.size = 16}, empty);
  none->setObjectName(QStringLiteral("emptyText"));
  none->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(none);
  emptyColumn->addSpacing(10);
  emptyAdd_ = addCustomerButton(empty, "emptyAddCustomer");
  connect(emptyAdd_, &QPushButton::clicked, this, [this] { openAdd(); });
  emptyColumn->addWidget(emptyAdd_, 0, Qt::AlignHCenter);
  emptyColumn->addStretch(1);
  body_->addWidget(empty);

  view_ = new QListView(body_);
  view_->setObjectName(QStringLiteral("customerGrid"));
  view_->setViewMode(QListView::IconMode);
  view_->setFlow(QListView::LeftToRight);
  view_->setWrapping(true);
  view_->setResizeMode(QListView::Adjust);
  view_->setMovement(QListView::Static);
  view_->setUniformItemSizes(true);
  // The spacing applies on every side of a card, so neighbouring cards end up 10 px apart.
  view_->setSpacing(5);  // 10 between neighbouring cards
  view_->setSelectionMode(QAbstractItemView::NoSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view_->setMouseTracking(true);
  view_->setFrameShape(QFrame::NoFrame);
  view_->viewport()->setAutoFillBackground(false);
  view_->setCursor(Qt::PointingHandCursor);
  view_->setItemDelegate(new CustomerCardDelegate(view_));
  view_->setModel(model_);
  noMatch_ =
      text(QStringLiteral("No customers match the search."), {.colour = QColor(117, 117, 117), .size = 16}, body_);
  noMatch_->setObjectName(QStringLiteral("noMatchText"));
  noMatch_->setAlignment(Qt::AlignCenter);
  // The row is an index into the filtered list, which openEdit reads through customer(row).
  connect(view_, &QListView::clicked, this, [this](const QModelIndex& i) {
    if (i.isValid()) openEdit(i.row());
  });
  body_->addWidget(view_);
  body_->addWidget(noMatch_);
  column->addWidget(body_, 1);

  // Connected before the load, so the reset from setCustomers already updates the body.
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { showBody(); });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { showBody(); });
  // A failed load is logged and leaves the list empty, so the empty panel shows.
  try {
    model_->setCustomers(context.data().customers().getAllCustomers());
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error loading customers: " + QString::fromUtf8(e.what());
  }
  // Also covers a load that threw, where no reset ever fires.
  showBody();
}

bool CustomersIndex::showsEmptyPanel() const { return body_->currentIndex() == 0; }

void CustomersIndex::showBody() {
  // The empty panel invites the first customer; a search that finds nobody
  // says so instead.
  const bool none = model_->total() == 0;
  // With no customers the result is 0. With 5 customers and none matching it is 2. Otherwise it is
  // 1.
  body_->setCurrentIndex(none ? 0 : (model_->rowCount() == 0 ? 2 : 1));
  // When nothing is stored at all, the header button, search field and status box are hidden, and
  // the empty panel's own button is used instead.
  headerAdd_->setVisible(!none);
  search_->setVisible(!none);
  statusFilter_->setVisible(!none);
}

void CustomersIndex::openAdd() {
  // The new customer goes to the top, keeping the list newest first.
  showAddCustomerDialog(context_, this, [this](const CustomerModel& c) { model_->prepend(c); });
}

void CustomersIndex::openEdit(int row) {
  // Ignores a row outside the current filtered list.
  if (row < 0 || row >= model_->rowCount()) return;
  // Copied so the dialog keeps its customer even if the model changes while it is open.
  const CustomerModel c = model_->customer(row);
  showEditCustomerDialog(context_, this, c, [this](const CustomerModel& updated) { model_->replace(updated); });
}
