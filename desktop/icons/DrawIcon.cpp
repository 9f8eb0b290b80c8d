// mivo-draw-icon: draws the application icon, a photo in front of a disc, as a PNG of any
// size or as SVG, from the one set of shapes below.
// Usage: mivo-draw-icon SIZE OUT.png | mivo-draw-icon svg OUT.svg
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Keeps the icon as one ordered table of shapes on a 256-unit square and renders it in two ways.
// DrawPng scales a painter to the wanted pixel size and paints the shapes in turn; WriteSvg walks
// the same table and writes each shape as an element. Both take the vertical span of a gradient
// from Top() and Bottom(), so a change to the table reaches both outputs alike. main picks the
// renderer and turns a failed save into exit code 1.
constexpr double kCanvas = 256;

struct Fill {
    const char* top;    // colour at the shape's top, or the only colour
    const char* bottom; // nullptr: a plain colour
};

enum class Kind { RoundedRect, Circle, Polygon };

struct Shape {
    Kind kind;
    std::vector<double> v; // rect: x, y, w, h, radius; circle: cx, cy, r; polygon: x, y, ...
    Fill fill;
    const char* stroke = nullptr;
    double strokeWidth = 0;
};

// Order is painting order: a later entry covers an earlier one, so the photo lies over the disc.
// The photo's border is 10 units wide, which puts the sky between 118 + 10 = 128 and 230 - 10 =
// 220 across and ends it at 212 - 10 = 202; the hills' polygon uses the same edges and has to move
// with them.
const std::vector<Shape>& Shapes()
{
    static const std::vector<Shape> shapes = {
        // Tile.
        {Kind::RoundedRect, {16, 16, 224, 224, 44}, {"#2b5d86", "#173452"}},
        // The disc, its clamping ring and hole.
        {Kind::Circle, {112, 116, 84}, {"#f2f4f7", "#b9c2cc"}, "#8a96a3", 3},
        {Kind::Circle, {112, 116, 30}, {"#d3d9e0", nullptr}, "#8a96a3", 2},
        {Kind::Circle, {112, 116, 11}, {"#1f466a", nullptr}},
        // The photo: white border, sky, hills and sun.
        {Kind::RoundedRect, {118, 122, 112, 90, 6}, {"#ffffff", "#e8ecf0"}, "#5c6b7a", 2},
        {Kind::RoundedRect, {128, 132, 92, 70, 2}, {"#6fb8e6", "#d4ecfa"}},
        {Kind::Polygon, {128, 202, 128, 182, 152, 156, 170, 174, 192, 146, 220, 178, 220, 202}, {"#4f9a5a", "#2e6b3a"}},
        {Kind::Circle, {198, 152, 9}, {"#ffd04a", nullptr}},
    };
    return shapes;
}

// Smallest y of the shape, where its gradient starts: 116 - 84 = 32 for the disc. The polygon
// search starts from kCanvas, which works as long as the points lie on the canvas; the hills give
// 146.
double Top(const Shape& s)
{
    switch (s.kind) {
    case Kind::RoundedRect: return s.v[1];
    case Kind::Circle: return s.v[1] - s.v[2];
    case Kind::Polygon: {
        double top = kCanvas;
        for (size_t i = 1; i < s.v.size(); i += 2)
            top = std::min(top, s.v[i]);
        return top;
    }
    }
    return 0;
}

double Bottom(const Shape& s)
{
    switch (s.kind) {
    case Kind::RoundedRect: return s.v[1] + s.v[3];
    case Kind::Circle: return s.v[1] + s.v[2];
    case Kind::Polygon: {
        // Zero is a valid start because no point has a negative y. The hills give 202, so their
        // gradient spans 146 to 202 and not the whole tile.
        double bottom = 0;
        for (size_t i = 1; i < s.v.size(); i += 2)
            bottom = std::max(bottom, s.v[i]);
        return bottom;
    }
    }
    return 0;
}

bool DrawPng(int size, const char* out)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the area outside the tile's rounded corners is
    // never painted.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes keep their 256-unit coordinates at any size, and pen widths scale along: at size 64
    // the factor is 0.25, so the tile starts at pixel 4 and a stroke of 2 becomes half a pixel.
    p.scale(size / kCanvas, size / kCanvas);
    for (const Shape& s : Shapes()) {
        QPainterPath path;
        switch (s.kind) {
        case Kind::RoundedRect: path.addRoundedRect(s.v[0], s.v[1], s.v[2], s.v[3], s.v[4], s.v[4]); break;
        case Kind::Circle: path.addEllipse(QPointF(s.v[0], s.v[1]), s.v[2], s.v[2]); break;
        case Kind::Polygon: {
            QPolygonF polygon;
            for (size_t i = 0; i + 1 < s.v.size(); i += 2)
                polygon << QPointF(s.v[i], s.v[i + 1]);
            path.addPolygon(polygon);
            // addPolygon leaves the outline open. A fill would close it by itself, but a stroked
            // polygon would lack its last edge, which SVG's polygon element draws.
            path.closeSubpath();
            break;
        }
        }
        if (s.fill.bottom) {
            QLinearGradient gradient(0, Top(s), 0, Bottom(s));
            gradient.setColorAt(0, QColor(QString::fromLatin1(s.fill.top)));
            gradient.setColorAt(1, QColor(QString::fromLatin1(s.fill.bottom)));
            p.setBrush(gradient);
        } else {
            p.setBrush(QColor(QString::fromLatin1(s.fill.top)));
        }
        if (s.stroke)
            p.setPen(QPen(QColor(QString::fromLatin1(s.stroke)), s.strokeWidth));
        else
            p.setPen(Qt::NoPen);
        p.drawPath(path);
    }
    p.end();
    return image.save(QString::fromLocal8Bit(out), "PNG");
}

bool WriteSvg(const char* out)
{
    // The size and viewBox written here must stay equal to kCanvas, since the coordinates below go
    // out unscaled.
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n";
    std::string defs;
    std::string body;
    int gradients = 0;
    char buf[256];
    for (const Shape& s : Shapes()) {
        char paint[128];
        if (s.fill.bottom) {
            ++gradients;
            // userSpaceOnUse makes y1 and y2 canvas coordinates, the same numbers DrawPng gives
            // its gradient. The text takes a little over 200 characters, and snprintf silently
            // cuts what does not fit in buf, so leave room when extending it.
            std::snprintf(buf, sizeof buf,
                          "    <linearGradient id=\"g%d\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"%g\" x2=\"0\" "
                          "y2=\"%g\">\n      <stop offset=\"0\" stop-color=\"%s\"/>\n      <stop offset=\"1\" "
                          "stop-color=\"%s\"/>\n    </linearGradient>\n",
                          gradients, Top(s), Bottom(s), s.fill.top, s.fill.bottom);
            defs += buf;
            std::snprintf(paint, sizeof paint, "fill=\"url(#g%d)\"", gradients);
        } else {
            std::snprintf(paint, sizeof paint, "fill=\"%s\"", s.fill.top);
        }
        // Without a stroke attribute SVG draws no outline, which matches Qt::NoPen.
        if (s.stroke) {
            const size_t used = std::strlen(paint);
            std::snprintf(paint + used, sizeof paint - used, " stroke=\"%s\" stroke-width=\"%g\"", s.stroke,
                          s.strokeWidth);
        }
        switch (s.kind) {
        case Kind::RoundedRect:
            // Only rx is given: SVG takes ry from it, like the radius passed twice to
            // addRoundedRect.
            std::snprintf(buf, sizeof buf, "  <rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" rx=\"%g\" ", s.v[0],
                          s.v[1], s.v[2], s.v[3], s.v[4]);
            body += buf;
            break;
        case Kind::Circle:
            std::snprintf(buf, sizeof buf, "  <circle cx=\"%g\" cy=\"%g\" r=\"%g\" ", s.v[0], s.v[1], s.v[2]);
            body += buf;
            break;
        case Kind::Polygon:
            body += "  <polygon points=\"";
            for (size_t i = 0; i + 1 < s.v.size(); i += 2) {
                std::snprintf(buf, sizeof buf, "%s%g,%g", i ? " " : "", s.v[i], s.v[i + 1]);
                body += buf;
            }
            body += "\" ";
            break;
        }
        body += paint;
        body += "/>\n";
    }
    svg += "  <defs>\n";
    svg += defs;
    svg += "  </defs>\n";
    svg += body;
    svg += "</svg>\n";
    QFile file(QString::fromLocal8Bit(out));
    return file.open(QIODevice::WriteOnly) &&
           file.write(svg.data(), static_cast<qint64>(svg.size())) == static_cast<qint64>(svg.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mivo-draw-icon SIZE|svg OUT\n");
        return 2;
    }
    // atoi turns text that is not a number into 0; the image is then null, its save fails and the
    // exit code is 1.
    const bool ok = std::strcmp(argv[1], "svg") == 0 ? WriteSvg(argv[2]) : DrawPng(std::atoi(argv[1]), argv[2]);
    if (!ok) {
        std::fprintf(stderr, "mivo-draw-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
