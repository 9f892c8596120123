#include "utils/chart_axes.h"

#include <algorithm>
#include <cmath>

namespace salescharts {

namespace {

std::vector<double> joined(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> all(a);
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

// The fewest decimals (up to two) that write `step` exactly.
int decimalsOf(double step) {
  int decimals = 0;
  while (decimals < 2 && std::abs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-6)
    ++decimals;
  return decimals;
}

}  // namespace

std::vector<double> ValueAxis::ticks() const {
  if (!(step > 0) || !(top >= 0) || !std::isfinite(top)) return {0.0};
  // Multiples of the step rather than a running sum, and a little slack, so
  // that a top which is a whole number of steps keeps its own tick.
  const auto count = static_cast<long long>(std::floor(top / step + 1e-9));
  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(count) + 1);
  for (long long k = 0; k <= count; ++k) out.push_back(static_cast<double>(k) * step);
  return out;
}

QStringList ValueAxis::labels() const {
  QStringList out;
  for (double v : ticks()) out << QString::number(v, 'f', decimals);
  return out;
}

ValueAxis salesAxis(double maxValue) {
  if (!std::isfinite(maxValue) || maxValue < 0) maxValue = 0;
  // About five steps up to the largest value.
  const double raw = maxValue / 5;
  double step = 1;
  if (raw > 1) {
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / power;
    step = (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10) * power;
  }
  const double top = maxValue > 0 ? std::ceil(maxValue / step) * step : step;
  return {top, step, 0};
}

double _getMaxY(const std::vector<double>& thisMonth, const std::vector<double>& lastMonth) {
  const std::vector<double> all = joined(thisMonth, lastMonth);
  const double max = all.empty() ? 0.0 : *std::max_element(all.begin(), all.end());
  return std::ceil(max * 1.1);
}

double _getInterval(const std::vector<double>& thisMonth, const std::vector<double>& lastMonth) {
  const std::vector<double> all = joined(thisMonth, lastMonth);
  if (all.empty()) return 1.0;
  const auto [lo, hi] = std::minmax_element(all.begin(), all.end());
  const double range = *hi - *lo;
  if (range <= 0) return *hi == 0 ? 1.0 : *hi / 2;
  const double interval = range / 5;
  return interval == 0 ? 1.0 : interval;
}

ValueAxis barAxis(const std::vector<double>& thisMonth, const std::vector<double>& lastMonth) {
  double top = _getMaxY(thisMonth, lastMonth);
  double interval = _getInterval(thisMonth, lastMonth);
  // Values that are not numbers give no axis to follow: one step of 1.
  if (!std::isfinite(top) || !std::isfinite(interval) || !(interval > 0)) return {1.0, 1.0, 0};
  // Sales start at 0 and nothing below it is shown.
  if (top <= 0) top = interval;
  double step = interval;
  const double count = top / interval;
  if (count > 20) step = interval * std::ceil(count / 10);
  return {top, step, decimalsOf(step)};
}

std::vector<QPointF> smoothCurve(const std::vector<QPointF>& p, double smoothness, int steps) {
  if (p.size() < 2) return p;
  std::vector<QPointF> out;
  out.reserve((p.size() - 1) * static_cast<std::size_t>(steps) + 1);
  auto tangent = [&](std::size_t i) {
    const QPointF prev = p[i == 0 ? 0 : i - 1];
    const QPointF next = p[std::min(i + 1, p.size() - 1)];
    return (next - prev) / 2 * smoothness;
  };
  out.push_back(p[0]);
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    const QPointF a = p[i];
    const QPointF b = p[i + 1];
    const QPointF c1 = a + tangent(i);
    const QPointF c2 = b - tangent(i + 1);
    for (int s = 1; s <= steps; ++s) {
      const double t = static_cast<double>(s) / steps;
      const double u = 1 - t;
      out.push_back(a * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + b * (t * t * t));
    }
  }
  return out;
}

}  // namespace salescharts
