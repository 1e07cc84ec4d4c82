// Dates and durations as the library exchanges them. A date is signed
// epoch seconds: the library turns the server's date into seconds through
// the local time of the process and back, so the instant is kept, except in
// the hour that a change from summer time repeats, and a date it cannot
// represent (before 1970 or after 3000) reads as -1, that is
// 1969-12-31T23:59:59Z. A duration is signed whole microseconds; finer
// parts of a TimeSpan are dropped (toward zero) on sending.
using System;

namespace Zel.Dotnet
{
    internal static class TimeConversions
    {
        private const long TicksPerMicrosecond = TimeSpan.TicksPerMillisecond / 1000;
        private static readonly long MinEpochSeconds = DateTimeOffset.MinValue.ToUnixTimeSeconds();
        private static readonly long MaxEpochSeconds = DateTimeOffset.MaxValue.ToUnixTimeSeconds();

        public static DateTimeOffset FromEpochSeconds(long seconds)
        {
            if (seconds < MinEpochSeconds) return DateTimeOffset.MinValue;
            if (seconds > MaxEpochSeconds) return DateTimeOffset.MaxValue;
            return DateTimeOffset.FromUnixTimeSeconds(seconds);
        }

        public static long ToEpochSeconds(DateTimeOffset date)
        {
            return date.ToUnixTimeSeconds();
        }

        public static TimeSpan FromMicroseconds(long microseconds)
        {
            if (microseconds > TimeSpan.MaxValue.Ticks / TicksPerMicrosecond) return TimeSpan.MaxValue;
            if (microseconds < TimeSpan.MinValue.Ticks / TicksPerMicrosecond) return TimeSpan.MinValue;
            return TimeSpan.FromTicks(microseconds * TicksPerMicrosecond);
        }

        public static long ToMicroseconds(TimeSpan duration)
        {
            return duration.Ticks / TicksPerMicrosecond;
        }
    }
}
