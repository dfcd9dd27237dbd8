/*
 * Answers the shell's questions from Demo Mode alone: the address stays empty and no recorder
 * counts as selected.
 */
#include "app/shell/ModelFacts.h"

#include "app/model/Morvik.h"

bool IsRecorderReachable(Morvik& model)
{
    return model.IsDemoRunning();
}

juce::String ManagerAddressText(Morvik&)
{
    return {};
}

bool IsRecorderSelected(Morvik&)
{
    return false;
}

juce::String DeviceDisplayName(Morvik& model)
{
    return model.IsDemoRunning() ? "Demo" : "Select a device";
}
