#pragma once

#include "app/panels/ViewItem.h"

class Morvik;
class ViewHost;

/** A read-only text of the recorder: the value label in white. */
class ValueTextRow : public ViewItemElement
{
  public:
    explicit ValueTextRow(const juce::String& label);
    void resized() override;

    juce::Label valueLabel;
};

/** "Firmware Version": the firmware text collected from the recorder. */
class VI_DeviceFirmware : public ValueTextRow
{
  public:
    explicit VI_DeviceFirmware(Morvik& model);
    void Refresh() override;

    /** Never shown (no condition calls for it). */
    juce::Label noticeLabel;

  private:
    Morvik& model;
};

/** "IP Address": the recorder's address property. */
class VI_DeviceIP : public ValueTextRow
{
  public:
    explicit VI_DeviceIP(Morvik& model);
    void Refresh() override;

  private:
    Morvik& model;
};

/** The unlabelled notice to reboot after an address change. */
class VI_RebootNeeded : public ViewItemElement
{
  public:
    explicit VI_RebootNeeded(Morvik& model);
    void Refresh() override;
    void resized() override;

    juce::Label noticeLabel;

  private:
    Morvik& model;
};

/** "Format USB drive": "Start" asks the host's format question; the status
    label follows the recorder's format status. */
class VI_FormatDisk : public ViewItemElementButton
{
  public:
    explicit VI_FormatDisk(ViewHost& host);
    void Refresh() override;
    void buttonClicked(juce::Button* clicked) override;

  private:
    ViewHost& host;
};

/** "Settings": "Save" and "Load" ask the host's questions. Enabled with no
    recorder selected, or a 24-track recorder whose firmware is unknown or
    4016 and above. */
class VI_SaveLoadSettings : public ViewItemElement2Buttons
{
  public:
    VI_SaveLoadSettings(Morvik& model, ViewHost& host);
    void Refresh() override;
    void buttonClicked(juce::Button* clicked) override;

  private:
    Morvik& model;
    ViewHost& host;
};
