// The tax page: whether tax is worked out, the rate, the labels, the
// business tax number and the calculation method.
#pragma once

#include <QWidget>

class AppContext;
class OutlinedTextField;
class SubmitButton;
class Switch;
class ToggleRow;

class TaxSettings : public QWidget {
  Q_OBJECT
 public:
  explicit TaxSettings(AppContext& context, QWidget* parent = nullptr);

  Switch* enabledSwitch() const { return enabled_; }
  OutlinedTextField* rateField() const { return rate_; }
  OutlinedTextField* labelField() const { return label_; }
  OutlinedTextField* businessNumberField() const { return number_; }
  OutlinedTextField* numberLabelField() const { return numberLabel_; }
  ToggleRow* methodButtons() const { return method_; }
  SubmitButton* saveButton() const { return save_; }

  // The rate as the page shows it: shortest decimal text with at least one
  // decimal (5.0, 7.25).
  static QString rateText(double rate);

  void save();

 private:
  void updateEnabled();

  AppContext& context_;
  Switch* enabled_;
  OutlinedTextField* rate_;
  OutlinedTextField* label_;
  OutlinedTextField* number_;
  OutlinedTextField* numberLabel_;
  ToggleRow* method_;
  SubmitButton* save_;
};
