#pragma once

namespace vantrelisk
{

// The state of a capture permission as last seen.
enum class CapturePermission
{
    unknown,
    granted,
    denied,
};

// Where Music mode takes its sound from.
enum class AudioInputSource
{
    system,
    microphone,
};

}
