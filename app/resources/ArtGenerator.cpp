// Draws every picture the program embeds, into the folder named on the command
// line: flat shapes in the theme's colours, text only in the Open Sans faces
// named at build time. Needs no display and no network; any picture it cannot
// write ends it with a non-zero status, which fails the build.
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <iostream>

namespace
{

// The theme's colours (the widget kit's DisplayLayout holds the same values).
const juce::Colour kAccent(0xFFF56A00);
const juce::Colour kBackground(0xFF202020);
const juce::Colour kList(0xFF404040);
const juce::Colour kListAlt(0xFF505050);
const juce::Colour kNeutral(0xFF989898);
const juce::Colour kCursor(0xFFD0D0D0);
const juce::Colour kRed(0xFFFF0000);
const juce::Colour kLight(0xFFF2F2F2);

// Generate loads both faces before any drawing and stops if either is null, so the drawing
// functions use them unchecked.
struct Faces
{
    juce::Typeface::Ptr regular;
    juce::Typeface::Ptr bold;
};

// Reads the whole font file into memory and makes a typeface from it, so the font need not be
// installed. Returns null when the file cannot be read.
juce::Typeface::Ptr LoadFace(const char* path)
{
    juce::MemoryBlock data;
    if (!juce::File(path).loadFileAsData(data))
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
}

// Fits one line of bold text into the box: the font is 80 % of the box height, and a word that is
// too long is squeezed to no less than half its width before it is cut short.
void DrawWordmark(juce::Graphics& g, const Faces& faces, const juce::String& word, juce::Rectangle<float> box,
                  juce::Colour colour, juce::Justification justification)
{
    g.setColour(colour);
    g.setFont(juce::Font(faces.bold).withHeight(box.getHeight() * 0.8f));
    g.drawFittedText(word, box.toNearestInt(), justification, 1, 0.5f);
}

juce::Image Splash(const Faces& faces)
{
    // The software image type draws in plain memory, which is what lets the tool run without a
    // display. RGB is enough because the picture is saved as JPEG, which has no alpha channel.
    juce::Image image(juce::Image::RGB, 206, 65, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(juce::Colours::white);
    g.setColour(kAccent);
    g.fillRoundedRectangle(12.0f, 14.0f, 8.0f, 37.0f, 3.0f);
    DrawWordmark(g, faces, "Zorvane", {28.0f, 10.0f, 170.0f, 45.0f}, kBackground, juce::Justification::centred);
    return image;
}

juce::Image OrangeBand()
{
    juce::Image image(juce::Image::ARGB, 2000, 382, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    // The gradient spans the full 382 rows, so its end has to change together with the image
    // height.
    g.setGradientFill(juce::ColourGradient::vertical(kAccent, 0.0f, kAccent.darker(0.35f), 382.0f));
    g.fillAll();
    g.setColour(kAccent.brighter(0.3f));
    g.fillRect(0, 0, 2000, 4);
    return image;
}

// Every measure is a fraction of the side length, so the icon keeps its proportions at each size
// asked for.
juce::Image Icon(int size)
{
    juce::Image image(juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    const float s = static_cast<float>(size);
    g.setColour(kBackground);
    g.fillRoundedRectangle(0.0f, 0.0f, s, s, 0.2f * s);
    // Three fader tracks with their caps at different heights.
    const float capHeights[] = {0.62f, 0.38f, 0.5f};
    for (int i = 0; i < 3; ++i)
    {
        // The tracks are centred at 0.28, 0.50 and 0.72 of the width, which is 28, 50 and 72 for a
        // side of 100.
        const float x = s * (0.28f + 0.22f * static_cast<float>(i));
        g.setColour(kNeutral);
        g.fillRoundedRectangle(x - 0.02f * s, 0.18f * s, 0.04f * s, 0.64f * s, 0.02f * s);
        g.setColour(i == 1 ? kAccent : kCursor);
        // capHeights gives the cap's centre measured from the top, so the middle cap at 0.38 sits
        // highest; it is also the one in the accent colour.
        g.fillRoundedRectangle(x - 0.08f * s, capHeights[i] * s - 0.05f * s, 0.16f * s, 0.1f * s, 0.03f * s);
    }
    return image;
}

// Draws a mark, a ring or a filled rounded square, with the word to its right. The mark and
// margins scale with the height; the width only sets the room for the word. At 472 x 118 the mark
// spans 17.7 to 88.5 and the text box 106.2 to 460.2, leaving a tenth of the height free on the
// right.
juce::Image LightWordmark(const Faces& faces, int width, int height, const juce::String& word, bool ringMark)
{
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    const float h = static_cast<float>(height);
    const float markSize = 0.6f * h;
    g.setColour(kLight);
    if (ringMark)
        g.drawEllipse(0.15f * h, 0.2f * h, markSize, markSize, 0.1f * h);
    else
        g.fillRoundedRectangle(0.15f * h, 0.2f * h, markSize, markSize, 0.1f * h);
    DrawWordmark(g, faces, word, {0.9f * h, 0.1f * h, static_cast<float>(width) - h, 0.8f * h}, kLight,
                 juce::Justification::centredLeft);
    return image;
}

// Two states stacked vertically: released on top, pressed below.
juce::Image TwoStateButton(int width, int stateHeight, juce::Colour face)
{
    juce::Image image(juce::Image::ARGB, width, 2 * stateHeight, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    for (int state = 0; state < 2; ++state)
    {
        const bool pressed = state == 1;
        // The 3 pixel inset leaves room for the outline, which reaches 1 pixel beyond the area,
        // and keeps the two states from running into each other. With a state height of 64 the
        // pressed face covers rows 67 to 125.
        const auto area = juce::Rectangle<float>(0.0f, static_cast<float>(state * stateHeight), static_cast<float>(width),
                                                 static_cast<float>(stateHeight))
                              .reduced(3.0f);
        const auto fill = pressed ? face.darker(0.3f) : face;
        // The gradient follows this state's own area; a gradient over the whole image would shade
        // the two states differently.
        g.setGradientFill(juce::ColourGradient::vertical(fill.brighter(0.15f), area.getY(), fill, area.getBottom()));
        g.fillRoundedRectangle(area, 8.0f);
        g.setColour(pressed ? kAccent.withAlpha(0.8f) : face.brighter(0.4f));
        g.drawRoundedRectangle(area, 8.0f, 2.0f);
    }
    return image;
}

// A fader cap: pressed look in the upper 48 x 128, released look in the lower.
juce::Image FaderCap()
{
    juce::Image image(juce::Image::ARGB, 48, 256, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    for (int state = 0; state < 2; ++state)
    {
        // The order is the reverse of TwoStateButton's, where the first state is the released one.
        // Code that picks a frame has to know which kind of strip it holds.
        const bool pressed = state == 0;
        const float top = static_cast<float>(state * 128);
        // The cap is 40 x 80, centred in its 48 x 128 cell with margins of 4 and 24.
        const juce::Rectangle<float> cap(4.0f, top + 24.0f, 40.0f, 80.0f);
        g.setGradientFill(juce::ColourGradient::vertical(kListAlt.brighter(0.2f), cap.getY(), kList, cap.getBottom()));
        g.fillRoundedRectangle(cap, 5.0f);
        g.setColour(kNeutral);
        // Draws four grip lines and leaves the middle free for the wider bar below. In the upper
        // cell, whose centre is row 64, they start at 46, 55, 73 and 82.
        for (int line = -2; line <= 2; ++line)
            if (line != 0)
                g.fillRect(10.0f, cap.getCentreY() + 9.0f * static_cast<float>(line), 28.0f, 1.5f);
        g.setColour(pressed ? kAccent : juce::Colours::white);
        g.fillRect(6.0f, cap.getCentreY() - 1.5f, 36.0f, 3.0f);
        g.setColour(pressed ? kAccent : kNeutral);
        g.drawRoundedRectangle(cap, 5.0f, 1.5f);
    }
    return image;
}

// 128 frames of 128 x 128; the pointer turns from -135 degrees (frame 0) to +135 (frame 127).
juce::Image PanKnob()
{
    constexpr int kFrames = 128;
    constexpr float kSize = 128.0f;
    // The frames are stacked in one column, so the image is 128 wide and 16384 high.
    juce::Image image(juce::Image::ARGB, 128, 128 * kFrames, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    const float range = juce::degreesToRadians(135.0f);
    for (int frame = 0; frame < kFrames; ++frame)
    {
        const float top = kSize * static_cast<float>(frame);
        const juce::Point<float> centre(64.0f, top + 64.0f);
        // Dividing by one less than the frame count makes the last frame land exactly on +135
        // degrees. The even count has no exact centre: frames 63 and 64 point about 1.06 degrees
        // to the left and right of straight up.
        const float angle = -range + 2.0f * range * static_cast<float>(frame) / static_cast<float>(kFrames - 1);

        juce::Path track;
        track.addCentredArc(centre.x, centre.y, 56.0f, 56.0f, 0.0f, -range, range, true);
        g.setColour(kListAlt);
        g.strokePath(track, juce::PathStrokeType(6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        juce::Path value;
        // JUCE measures arc angles clockwise from the top, so the coloured arc grows from the top
        // centre towards the side the knob is turned to.
        value.addCentredArc(centre.x, centre.y, 56.0f, 56.0f, 0.0f, 0.0f, angle, true);
        g.setColour(kAccent);
        g.strokePath(value, juce::PathStrokeType(6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        g.setColour(kList);
        g.fillEllipse(centre.x - 44.0f, centre.y - 44.0f, 88.0f, 88.0f);
        g.setColour(kNeutral);
        g.drawEllipse(centre.x - 44.0f, centre.y - 44.0f, 88.0f, 88.0f, 2.0f);
        // The pointer runs from radius 14 to 38, inside the disc of radius 44, and is drawn after
        // it so that the disc does not cover it.
        const juce::Line<float> pointer(centre.getPointOnCircumference(14.0f, angle),
                                        centre.getPointOnCircumference(38.0f, angle));
        g.setColour(juce::Colours::white);
        g.drawLine(pointer, 6.0f);
    }
    return image;
}

// Encodes one picture into the folder, replacing a file of the same name. A stream that does not
// open and an encoder that fails both leave the flag false, so the caller gets one result and the
// message names the file.
bool Write(const juce::File& folder, const juce::String& fileName, const juce::Image& image)
{
    const auto file = folder.getChildFile(fileName);
    // FileOutputStream appends to an existing file, so without this a second run would put the new
    // picture behind the old one.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    bool written = false;
    if (stream.openedOk())
    {
        // The name's ending picks the format: JPEG for .jpg, PNG for everything else.
        if (fileName.endsWith(".jpg"))
        {
            juce::JPEGImageFormat jpeg;
            jpeg.setQuality(0.95f);
            written = jpeg.writeImageToStream(image, stream);
        }
        else
        {
            written = juce::PNGImageFormat().writeImageToStream(image, stream);
        }
    }
    if (!written)
        std::cerr << "morvik-artgen: cannot write " << file.getFullPathName() << "\n";
    return written;
}

// Loads the fonts, makes the folder, then draws and writes the pictures in table order. It returns
// 0 on success and 1 at the first failure; pictures written before that stay in the folder.
int Generate(const juce::File& folder)
{
    const Faces faces{LoadFace(MORVIK_OPEN_SANS_REGULAR), LoadFace(MORVIK_OPEN_SANS_BOLD)};
    if (faces.regular == nullptr || faces.bold == nullptr)
    {
        std::cerr << "morvik-artgen: cannot load the Open Sans faces\n";
        return 1;
    }
    // A folder that already exists counts as success, so the tool can run again into the same
    // place.
    if (!folder.createDirectory().wasOk())
    {
        std::cerr << "morvik-artgen: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // Pairs each file name with the function that draws it, so a picture is made only when its
    // turn comes. Capturing the faces by reference is fine because the table does not outlive
    // them. The names matter beyond this tool: squarebutton.png is reached as
    // BinaryData::squarebutton_png, so renaming a file changes the identifier that other code
    // uses.
    const std::pair<const char*, std::function<juce::Image()>> pictures[] = {
        {"splashscreen.jpg", [&] { return Splash(faces); }},
        {"texture_orange_bottom.png", [] { return OrangeBand(); }},
        {"icon76_embedded.png", [] { return Icon(76); }},
        {"icon152_embedded.png", [] { return Icon(152); }},
        {"icon.png", [] { return Icon(512); }},
        {"logo_velmora_cmyk.png", [&] { return LightWordmark(faces, 480, 120, "Velmora", false); }},
        {"Feltrane_Logo59.png", [&] { return LightWordmark(faces, 236, 59, "Feltrane", false); }},
        {"Feltrane_Logo118.png", [&] { return LightWordmark(faces, 472, 118, "Feltrane", false); }},
        {"Feltrane_Logo1.png", [&] { return LightWordmark(faces, 1888, 472, "Feltrane", false); }},
        {"Quorvex_Logo59.png", [&] { return LightWordmark(faces, 177, 59, "Quorvex", true); }},
        {"Quorvex_Logo118.png", [&] { return LightWordmark(faces, 354, 118, "Quorvex", true); }},
        {"squarebutton.png", [] { return TwoStateButton(64, 64, kListAlt); }},
        {"squarebutton_orange.png", [] { return TwoStateButton(64, 64, kAccent); }},
        {"squarebutton_red.png", [] { return TwoStateButton(64, 64, kRed); }},
        {"rect2button.png", [] { return TwoStateButton(128, 64, kListAlt); }},
        {"rect2button_orange.png", [] { return TwoStateButton(128, 64, kAccent); }},
        {"fader.png", [] { return FaderCap(); }},
        {"pan_128px_128st.png", [] { return PanKnob(); }},
    };
    for (const auto& [name, draw] : pictures)
        if (!Write(folder, name, draw()))
            return 1;
    return 0;
}

} // namespace

// Exits with 2 for a wrong argument count and otherwise with Generate's status. A relative folder
// is resolved against the current directory; an absolute path is taken as it is.
int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: morvik-artgen <folder>\n";
        return 2;
    }
    const int status = Generate(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    // No JUCE application object runs here to do the shutdown, so JUCE's shared objects are
    // deleted by hand, after Generate has released its images and fonts.
    juce::DeletedAtShutdown::deleteAll();
    return status;
}
