#pragma once

#include "app/model/Morvik.h"
#include "app/widgets/PushButtonTransport.h"

#include <array>

class ViewHost;

/** The transport bar: five keys (back, forward, stop, play, record) that send
    the recorder's transport key, ask before stopping a recording or a playback
    in progress, and show the transport and pre-record state: which keys can
    be pressed, which one is highlighted or blinks, and a short hint over play
    or record. Message thread only. */
class TransportKeys : public juce::Component, public Morvik::StatusListener, public PushButton::Listener
{
  public:
    /** No transport state: the next status update always applies. */
    static constexpr int kNoState = 11;

    /** Builds the keys, registers with the model and shows its state. `host`
        (not owned) outlives the bar. */
    explicit TransportKeys(ViewHost& host);
    ~TransportKeys() override;

    /** The preferred width: 9.06 theme units. */
    static float GetIdealWidth();

    /** Forgets the last states, so that the next status update re-applies the
        whole display rule (the main component does this at every update while
        a recorder is reachable). */
    void ResetLastTransportState() { lastTransportState = kNoState; }
    /** The key of `keyType` (1 back to 5 record). */
    PushButtonTransport& GetKey(int keyType);

    /** Lays the keys out, centred, play and record twice a key unit wide. */
    void resized() override;
    /** The display rule, when the transport or pre-record state changed. */
    void OnStatusChanged() override;
    /** The click rule: a stop question, or the key sent. */
    void OnPushButton_Clicked(PushButton* button) override;

  private:
    struct Conditions
    {
        int transportState = 0;
        int preRecordState = 0;
        bool free = false;
        bool open = false;
    };

    Conditions ReadConditions() const;

    ViewHost& host;
    int lastTransportState = kNoState;
    int lastPreRecordState = 1;
    std::array<PushButtonTransport, 5> keys{
        {PushButtonTransport(PushButtonTransport::kBack), PushButtonTransport(PushButtonTransport::kForward),
         PushButtonTransport(PushButtonTransport::kStop), PushButtonTransport(PushButtonTransport::kPlay),
         PushButtonTransport(PushButtonTransport::kRecord)}};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TransportKeys)
};
