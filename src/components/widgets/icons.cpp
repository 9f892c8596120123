/*
 * Builds each icon as one filled QPainterPath on a 24 x 24 grid, then scales it into a target
 * rectangle. iconPath assembles each drawing from small shape helpers. Strokes are turned into
 * outlines by strokeOf, and holes are made by subtracting paths, so every drawing is painted with
 * a brush alone and no pen. paintIcon maps the path into the largest centred square of the
 * rectangle. makeIcon renders it into pixmaps at two device pixel ratios for a QIcon.
 */
#include "components/widgets/icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QTransform>

#include <cmath>
#include <numbers>

namespace {

// Outlines a stroke so that every icon ends up as one filled path.
QPainterPath strokeOf(const QPainterPath& path, qreal width) {
  // Round caps and joins give line ends and corners the same rounded look in every stroked icon.
  // The width is in grid units, so it scales with the icon.
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  return stroker.createStroke(path);
}

QPainterPath roundedRect(qreal x, qreal y, qreal w, qreal h, qreal r) {
  QPainterPath p;
  p.addRoundedRect(QRectF(x, y, w, h), r, r);
  return p;
}

QPainterPath line(QPointF a, QPointF b) {
  QPainterPath p(a);
  p.lineTo(b);
  return p;
}

// A polyline through three points, used both for tick marks and for arrow heads.
QPainterPath tick(QPointF a, QPointF b, QPointF c) {
  QPainterPath p(a);
  p.lineTo(b);
  p.lineTo(c);
  return p;
}

QPainterPath circle(QPointF centre, qreal r) {
  QPainterPath p;
  p.addEllipse(centre, r, r);
  return p;
}

// The drawings, on a 24 x 24 grid, as filled paths.
QPainterPath iconPath(Icon icon) {
  QPainterPath out;
  // Winding fill keeps overlapping shapes added with addPath filled, where the default odd-even
  // rule would punch out their overlap. Cases that assign out directly replace this path entirely.
  out.setFillRule(Qt::WindingFill);
  switch (icon) {
    // None yields an empty path; paintIcon returns before asking for one.
    case Icon::None: break;
    case Icon::TableChart: {
      QPainterPath p;
      // A frame plus a header line and two column dividers, all stroked in one pass, so the lines
      // meet the frame with round joins.
      p.addRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
      p.moveTo(3.5, 9.5);
      p.lineTo(20.5, 9.5);
      p.moveTo(9.5, 9.5);
      p.lineTo(9.5, 20.5);
      p.moveTo(15, 9.5);
      p.lineTo(15, 20.5);
      out = strokeOf(p, 2);
      break;
    }
    case Icon::Checklist: {
      QPainterPath p;
      // Two ticks on the left, each with a bar to its right, stroked together.
      p.addPath(tick({3, 7}, {5, 9}, {9, 5}));
      p.addPath(tick({3, 17}, {5, 19}, {9, 15}));
      p.addPath(line({12.5, 7}, {21, 7}));
      p.addPath(line({12.5, 17}, {21, 17}));
      out = strokeOf(p, 2);
      break;
    }
    // Three filled shapes that do not touch: a triangle on top, a circle at the bottom right and a
    // rounded square at the bottom left.
    case Icon::Category: {
      QPainterPath tri;
      tri.moveTo(12, 2.5);
      tri.lineTo(17.5, 11);
      tri.lineTo(6.5, 11);
      tri.closeSubpath();
      out.addPath(tri);
      out.addPath(circle({17.25, 17.25}, 4.25));
      out.addPath(roundedRect(3, 13, 8.5, 8.5, 1));
      break;
    }
    case Icon::People: {
      // The front person is a filled head plus a closed shoulder shape.
      out.addPath(circle({9, 7.5}, 3.5));
      QPainterPath body;
      body.moveTo(1.5, 20.5);
      body.lineTo(1.5, 18.5);
      body.cubicTo(1.5, 15, 6, 13.5, 9, 13.5);
      body.cubicTo(12, 13.5, 16.5, 15, 16.5, 18.5);
      body.lineTo(16.5, 20.5);
      body.closeSubpath();
      out.addPath(body);
      // The back head is a circle with a larger disc around the front head removed. This leaves a
      // 1.1-unit gap (4.6 minus 3.5) where the two heads would otherwise overlap.
      out.addPath(circle({16.5, 7.8}, 3).subtracted(circle({9, 7.5}, 4.6)));
      QPainterPath back;
      // The back shoulders form a narrow band whose inner edge curves back toward the front
      // figure.
      back.moveTo(15.5, 13.6);
      back.cubicTo(19, 13.9, 22.5, 15.3, 22.5, 18.5);
      back.lineTo(22.5, 20.5);
      back.lineTo(18.2, 20.5);
      back.lineTo(18.2, 18.5);
      back.cubicTo(18.2, 16.4, 17.2, 14.8, 15.5, 13.6);
      back.closeSubpath();
      out.addPath(back);
      break;
    }
    case Icon::BarChart: {
      // All three bars end at y 20.5. A radius of 2 on a 4-wide bar rounds its ends fully.
      out.addPath(roundedRect(4, 10, 4, 10.5, 2));
      out.addPath(roundedRect(10, 3.5, 4, 17, 2));
      out.addPath(roundedRect(16, 13.5, 4, 7, 2));
      break;
    }
    case Icon::Gear: {
      // The gear is built by union. The disc of radius 7.2 swallows the inner end of each tooth,
      // which reaches from 4.5 to 10.5 units from the centre.
      QPainterPath body = circle({12, 12}, 7.2);
      for (int i = 0; i < 8; ++i) {
        QPainterPath tooth;
        tooth.addRoundedRect(QRectF(-2.1, -10.5, 4.2, 6), 1, 1);
        QTransform t;
        t.translate(12, 12);
        // Eight teeth sit 45 degrees apart. Each tooth is drawn pointing up around the origin; the
        // transform rotates it there and then moves it to (12, 12).
        t.rotate(i * 45.0);
        body = body.united(t.map(tooth));
      }
      // The hub hole of radius 3.2 is cut after the union, so no tooth fills it back in.
      out = body.subtracted(circle({12, 12}, 3.2));
      break;
    }
    case Icon::Storefront: {
      QPainterPath awning;
      // The awning has a straight top and slanted sides, and five cubic scallops along its lower
      // edge.
      awning.moveTo(4, 3);
      awning.lineTo(20, 3);
      awning.lineTo(22, 9);
      awning.cubicTo(22, 11, 19, 11, 18.5, 9.5);
      awning.cubicTo(17.5, 11, 14.5, 11, 14, 9.5);
      awning.cubicTo(13, 11, 11, 11, 10, 9.5);
      awning.cubicTo(9.5, 11, 6.5, 11, 5.5, 9.5);
      awning.cubicTo(5, 11, 2, 11, 2, 9);
      awning.closeSubpath();
      out.addPath(awning);
      QPainterPath walls;
      // The walls are an open three-sided stroke, so nothing is drawn along the top under the
      // awning.
      walls.moveTo(4, 11.5);
      walls.lineTo(4, 21);
      walls.lineTo(20, 21);
      walls.lineTo(20, 11.5);
      out.addPath(strokeOf(walls, 2));
      // A filled door on the left and a stroked square window on the right.
      out.addPath(roundedRect(7, 14, 5, 7, 0.5));
      out.addPath(strokeOf(roundedRect(14, 14, 3.5, 3.5, 0.5), 1.6));
      break;
    }
    case Icon::Receipt: {
      QPainterPath paper;
      paper.moveTo(5, 21.5);
      paper.lineTo(5, 2.5);
      paper.lineTo(19, 2.5);
      paper.lineTo(19, 21.5);
      // Zigzag bottom edge: four teeth, each 3.5 wide, run from x 19 back to x 5. The first tooth
      // goes through (17.25, 19.8) to (15.5, 21.5); the last ends at (5, 21.5), the starting
      // point, before closeSubpath.
      for (int i = 0; i < 4; ++i) {
        const qreal x = 19 - i * 3.5;
        paper.lineTo(x - 1.75, 19.8);
        paper.lineTo(x - 3.5, 21.5);
      }
      paper.closeSubpath();
      QPainterPath lines;
      lines.addPath(line({8.5, 7.5}, {15.5, 7.5}));
      lines.addPath(line({8.5, 11.5}, {15.5, 11.5}));
      lines.addPath(line({8.5, 15.5}, {12.5, 15.5}));
      // The paper and the text lines are stroked separately and added. They don't touch, since the
      // lines lie between x 8.5 and 15.5.
      out.addPath(strokeOf(paper, 1.9));
      out.addPath(strokeOf(lines, 1.9));
      break;
    }
    case Icon::Percent: {
      // Two stroked rings and a diagonal slash drawn with a slightly thicker pen.
      out.addPath(strokeOf(circle({7, 7}, 2.6), 2));
      out.addPath(strokeOf(circle({17, 17}, 2.6), 2));
      out.addPath(strokeOf(line({18.5, 4.5}, {5.5, 19.5}), 2.2));
      break;
    }
    case Icon::Printer: {
      QPainterPath body;
      body.addRoundedRect(QRectF(2.5, 8, 19, 9), 2, 2);
      QPainterPath top;
      top.addRect(QRectF(6.5, 3, 11, 5));
      QPainterPath paper;
      paper.addRect(QRectF(6.5, 13.5, 11, 7.5));
      // The cut rectangle reaches below the body (12.5 plus 9 is past 17). This opens a slot from
      // y 12.5 through the bottom edge, where the stroked paper sits.
      QPainterPath bodyShape = body.subtracted(roundedRect(5.5, 12.5, 13, 9, 0.1));
      out.addPath(bodyShape);
      out.addPath(strokeOf(top, 1.8));
      out.addPath(strokeOf(paper, 1.8));
      // A small filled dot on the body's right.
      out.addPath(circle({18, 10.8}, 1));
      break;
    }
    case Icon::CreditScore: {
      QPainterPath card;
      // The card outline is left open at the lower right, from (21.5, 11.5) back to (12, 19), to
      // make room for the tick.
      card.moveTo(12, 19);
      card.lineTo(4, 19);
      card.quadTo(2.5, 19, 2.5, 17.5);
      card.lineTo(2.5, 6.5);
      card.quadTo(2.5, 5, 4, 5);
      card.lineTo(20, 5);
      card.quadTo(21.5, 5, 21.5, 6.5);
      card.lineTo(21.5, 11.5);
      out.addPath(strokeOf(card, 1.9));
      out.addPath(strokeOf(line({2.5, 9.5}, {21.5, 9.5}), 2.2));
      out.addPath(strokeOf(tick({14, 17.5}, {16.5, 20}, {21.5, 15}), 2.1));
      break;
    }
    case Icon::Apps: {
      // A 3 x 3 grid of 4-unit squares set 6.5 apart. Columns start at 3.5, 10 and 16.5, so the
      // last ends at 20.5 and each gap is 2.5 units.
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out.addPath(roundedRect(3.5 + c * 6.5, 3.5 + r * 6.5, 4, 4, 0.8));
      break;
    }
    case Icon::CheckCircle: {
      // A filled disc with the stroked tick subtracted, so the tick shows as a cut-out through the
      // disc.
      QPainterPath ring = circle({12, 12}, 10);
      QPainterPath mark = strokeOf(tick({7.3, 12.3}, {10.5, 15.5}, {16.8, 9.2}), 2.2);
      out = ring.subtracted(mark);
      break;
    }
    case Icon::Error: {
      QPainterPath ring = circle({12, 12}, 10);
      // The exclamation bar and dot are combined first, then removed from the disc in one
      // subtraction.
      QPainterPath mark = strokeOf(line({12, 7}, {12, 13}), 2.2);
      mark.addPath(circle({12, 16.8}, 1.3));
      out = ring.subtracted(mark);
      break;
    }
    case Icon::Image: {
      QPainterPath frame;
      frame.addRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
      out.addPath(strokeOf(frame, 1.8));
      QPainterPath hills;
      hills.moveTo(5.5, 18);
      hills.lineTo(9.5, 12.5);
      hills.lineTo(12.5, 16);
      hills.lineTo(15, 13);
      hills.lineTo(18.5, 18);
      hills.closeSubpath();
      out.addPath(hills);
      out.addPath(circle({15.5, 8.5}, 1.6));
      break;
    }
    // billing
    case Icon::Search: {
      // A lens ring, with a thicker handle running from its lower right.
      out.addPath(strokeOf(circle({10, 10}, 6), 2.2));
      out.addPath(strokeOf(line({14.5, 14.5}, {20.5, 20.5}), 2.6));
      break;
    }
    case Icon::Person: {
      out.addPath(circle({12, 8}, 4));
      QPainterPath body;
      // The shoulders are one cubic arcing up between (4, 20) and (20, 20), closed by the straight
      // baseline.
      body.moveTo(4, 20);
      body.cubicTo(4, 14.5, 20, 14.5, 20, 20);
      body.closeSubpath();
      out.addPath(body);
      break;
    }
    case Icon::ArrowForward: {
      out.addPath(strokeOf(line({4, 12}, {19, 12}), 2.2));
      // The arrow head is a tick whose middle point is the shaft's tip at (19, 12).
      out.addPath(strokeOf(tick({13, 6}, {19, 12}, {13, 18}), 2.2));
      break;
    }
    case Icon::Clear: {
      QPainterPath ring = circle({12, 12}, 10);
      QPainterPath cross = strokeOf(line({8, 8}, {16, 16}), 2.2);
      cross.addPath(strokeOf(line({16, 8}, {8, 16}), 2.2));
      out = ring.subtracted(cross);
      break;
    }
    case Icon::Close: {
      out.addPath(strokeOf(line({6, 6}, {18, 18}), 2.4));
      out.addPath(strokeOf(line({18, 6}, {6, 18}), 2.4));
      break;
    }
    case Icon::Save: {
      QPainterPath body;
      body.moveTo(3.5, 3.5);
      // The outline has its top-right corner cut off from (17, 3.5) to (20.5, 7).
      body.lineTo(17, 3.5);
      body.lineTo(20.5, 7);
      body.lineTo(20.5, 20.5);
      body.lineTo(3.5, 20.5);
      body.closeSubpath();
      QPainterPath holes;
      // The label slot and the hub circle are cut out of the body together.
      holes.addRect(QRectF(6.5, 5.5, 9, 4));
      holes.addEllipse(QPointF(12, 15), 2.6, 2.6);
      out = body.subtracted(holes);
      break;
    }
    case Icon::Edit: {
      QPainterPath pen;
      // A filled pencil with its tip at (4, 20) and its body running diagonally to the top right.
      pen.moveTo(4, 20);
      pen.lineTo(5, 15.5);
      pen.lineTo(15.5, 5);
      pen.lineTo(19, 8.5);
      pen.lineTo(8.5, 19);
      pen.closeSubpath();
      out.addPath(pen);
      break;
    }
    case Icon::Delete: {
      // The bin body, lid bar and handle are three filled rounded rectangles; the handle overlaps
      // the top of the lid.
      out.addPath(roundedRect(6, 8, 12, 13, 1.5));
      out.addPath(roundedRect(4, 4.5, 16, 2.2, 0.5));
      out.addPath(roundedRect(9.5, 2.5, 5, 2.5, 0.5));
      break;
    }
    case Icon::Add: {
      out.addPath(strokeOf(line({12, 5}, {12, 19}), 2.6));
      out.addPath(strokeOf(line({5, 12}, {19, 12}), 2.6));
      break;
    }
    case Icon::Remove: {
      out.addPath(strokeOf(line({5, 12}, {19, 12}), 2.6));
      break;
    }
    case Icon::Check: {
      out.addPath(strokeOf(tick({5, 12.5}, {10, 17.5}, {19.5, 7}), 2.4));
      break;
    }
    // back office
    case Icon::Inventory: {
      // The lid is a stroked rounded rectangle. The box below it is an open three-sided stroke
      // that meets the lid's bottom edge at y 9, and a short bar sits inside the box.
      out.addPath(strokeOf(roundedRect(3.5, 4, 17, 5, 1), 1.8));
      QPainterPath box;
      box.moveTo(5, 9);
      box.lineTo(5, 19.5);
      box.lineTo(19, 19.5);
      box.lineTo(19, 9);
      out.addPath(strokeOf(box, 1.8));
      out.addPath(strokeOf(line({9.5, 12.5}, {14.5, 12.5}), 1.8));
      break;
    }
    case Icon::PersonAdd: {
      out.addPath(circle({9, 8}, 3.8));
      QPainterPath shoulders;
      shoulders.moveTo(1.5, 19.5);
      shoulders.cubicTo(1.5, 14.5, 16.5, 14.5, 16.5, 19.5);
      shoulders.closeSubpath();
      out.addPath(shoulders);
      // A plus sign to the right of the person, centred at (19.5, 10.5).
      out.addPath(strokeOf(line({19.5, 7}, {19.5, 14}), 2));
      out.addPath(strokeOf(line({16, 10.5}, {23, 10.5}), 2));
      break;
    }
    // sales
    case Icon::Money: {
      // A banknote outline, a stroked coin in the middle and a dot on either side.
      out.addPath(strokeOf(roundedRect(2.5, 6, 19, 12, 1.5), 1.8));
      out.addPath(strokeOf(circle({12, 12}, 2.6), 1.8));
      out.addPath(circle({6, 12}, 1));
      out.addPath(circle({18, 12}, 1));
      break;
    }
    case Icon::CreditCard: {
      out.addPath(strokeOf(roundedRect(2.5, 5, 19, 14, 1.8), 1.9));
      // The stripe is a filled rectangle with radius 0 that spans the card's full width.
      out.addPath(roundedRect(2.5, 8.5, 19, 2.6, 0));
      out.addPath(strokeOf(line({6, 15.5}, {10, 15.5}), 1.9));
      break;
    }
    case Icon::Payment: {
      // The front card has its own stripe. The back card is only an L-shaped edge showing above
      // and to the left of it.
      out.addPath(strokeOf(roundedRect(5.5, 8, 16, 11, 1.5), 1.8));
      out.addPath(roundedRect(5.5, 10.5, 16, 2.2, 0));
      QPainterPath back;
      back.moveTo(2.5, 14.5);
      back.lineTo(2.5, 6.5);
      back.quadTo(2.5, 5, 4, 5);
      back.lineTo(17, 5);
      out.addPath(strokeOf(back, 1.8));
      break;
    }
    case Icon::HelpCircle: {
      out.addPath(strokeOf(circle({12, 12}, 9.2), 1.9));
      QPainterPath q;
      // The question mark's hook is two cubics, running from the upper left round the top and down
      // to the stem end at (12, 14). A dot sits below it.
      q.moveTo(9.3, 9.6);
      q.cubicTo(9.3, 6.2, 14.9, 6.2, 14.9, 9.4);
      q.cubicTo(14.9, 11.6, 12, 11.6, 12, 14);
      out.addPath(strokeOf(q, 2));
      out.addPath(circle({12, 17.2}, 1.2));
      break;
    }
    case Icon::LocalShipping: {
      QPainterPath body;
      // The cargo box and cab are open strokes that leave gaps at the bottom for the wheels. The
      // segment from x 9.5 to 14.5 closes the bottom between the two wheels.
      body.moveTo(15, 16.5);
      body.lineTo(15, 5.5);
      body.lineTo(2.5, 5.5);
      body.lineTo(2.5, 16.5);
      body.lineTo(4.5, 16.5);
      QPainterPath cab;
      cab.moveTo(15, 9);
      cab.lineTo(18.5, 9);
      cab.lineTo(21.5, 12.5);
      cab.lineTo(21.5, 16.5);
      cab.lineTo(19.5, 16.5);
      out.addPath(strokeOf(body, 1.9));
      out.addPath(strokeOf(cab, 1.9));
      out.addPath(strokeOf(line({9.5, 16.5}, {14.5, 16.5}), 1.9));
      out.addPath(strokeOf(circle({7, 17}, 2), 1.8));
      out.addPath(strokeOf(circle({17, 17}, 2), 1.8));
      break;
    }
    case Icon::Store: {
      QPainterPath roof;
      // A filled roof trapezoid, with the walls stroked open-topped below it and a filled door
      // centred at x 12.
      roof.moveTo(3, 9);
      roof.lineTo(5, 4);
      roof.lineTo(19, 4);
      roof.lineTo(21, 9);
      roof.closeSubpath();
      out.addPath(roof);
      QPainterPath walls;
      walls.moveTo(4.5, 11);
      walls.lineTo(4.5, 20.5);
      walls.lineTo(19.5, 20.5);
      walls.lineTo(19.5, 11);
      out.addPath(strokeOf(walls, 1.9));
      out.addPath(roundedRect(10, 14, 4, 6.5, 0.5));
      break;
    }
  }
  return out;
}

}  // namespace

void paintIcon(QPainter& painter, Icon icon, const QRectF& rect, const QColor& colour) {
  // None draws nothing.
  if (icon == Icon::None) return;
  // The drawing fills the largest square centred in rect. For example, a 40 x 30 rect gives side
  // 30, top-left (5, 0) and scale 1.25.
  const qreal side = std::min(rect.width(), rect.height());
  const QPointF topLeft(rect.center().x() - side / 2, rect.center().y() - side / 2);
  QTransform t;
  t.translate(topLeft.x(), topLeft.y());
  t.scale(side / 24.0, side / 24.0);
  // save and restore leave the caller's pen, brush and render hints unchanged.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawPath(t.map(iconPath(icon)));
  painter.restore();
}

QIcon makeIcon(Icon icon, const QColor& colour, int size) {
  QIcon result;
  // One pixmap is made per ratio. Size 24 gives 24 x 24 and 48 x 48 pixels, both painted in the
  // same 24-unit logical space because the ratio is set before painting.
  for (qreal dpr : {1.0, 2.0}) {
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintIcon(p, icon, QRectF(0, 0, size, size), colour);
    // The painter is ended before the pixmap is added to the icon.
    p.end();
    result.addPixmap(pm);
  }
  return result;
}
