// The running estimate; only arithmetic on the spectrum here, so that it is
// tested without a server.
#include "estimate.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "layout.h"
#include "record_json.h"

namespace zelctl {
namespace {

// Turns a spectrum's channel counts into a lead value, its sigma and a provisional decision.
// detection_settings gathers the parameters and is the only part that calls the library; the rest
// works from its arguments alone. The resolution sets the window that decision_window lays round
// the line, and running_estimate sums that window and its two sides. Nothing is kept between
// calls, so each estimate starts afresh from the whole spectrum it is given.
constexpr double kLeadLbKev = 12.614;
constexpr double kHalfWidthFwhm = 1.2;

double sum_window(const std::vector<int32_t>& counts, const SpectrumInformationRecord& info, double lo_kev,
                  double hi_kev) {
    double sum = 0;
    for (std::size_t ch = 0; ch < counts.size(); ++ch) {
        const double kev = (info.offset + info.evChannel * static_cast<double>(ch)) / 1000.0;
        // The lower bound is included and the upper is not, so a channel on the border of two
        // adjoining windows is counted once. Negative counts add nothing.
        if (kev >= lo_kev && kev < hi_kev) sum += std::max<int32_t>(counts[ch], 0);
    }
    return sum;
}

}  // namespace

DetectionSettings detection_settings() {
    DetectionSettings s;
    auto config = std::make_unique<InstrumentConfigurationRecord>();
    if (zel_get_configuration(config.get()) == 0) {
        const MeasureConfigurationRecord& m = config->acq.measure;
        s.threshold = m.leadDetectionThreshold;
        s.reference_lead = m.referenceInformation.leadConcentration;
        s.reference_lb_rate = m.referenceInformation.leadLbIntensity;
        // A confidence of 0 or 1 has no finite quantile, so a value outside the open range leaves
        // the default in place.
        if (config->algorithm.globals.conf > 0 && config->algorithm.globals.conf < 1)
            s.confidence = config->algorithm.globals.conf;
    }
    // Outside the if, so the record's texts are released whether or not the read succeeded.
    free_texts(configuration_layout(), config.get());
    auto chars = std::make_unique<InstrumentCharacteristicsRecord>();
    if (zel_get_characteristics(chars.get()) == 0 && chars->resolution > 0) s.resolution_ev = chars->resolution;
    free_texts(characteristics_layout(), chars.get());
    return s;
}

EnergyWindow decision_window(const DetectionSettings& s) {
    // The line width grows with the square root of the energy: 180 eV at 6 keV gives about 0.261
    // keV here, hence a window of about 12.30 to 12.93 keV.
    const double fwhm_kev = s.resolution_ev / 1000.0 * std::sqrt(kLeadLbKev / 6.0);
    return {kLeadLbKev - kHalfWidthFwhm * fwhm_kev, kLeadLbKev + kHalfWidthFwhm * fwhm_kev};
}

double one_sided_z(double confidence) {
    // Bisection on the normal distribution's upper tail.
    double lo = -10, hi = 10;
    // A hundred halvings of a range 20 wide go past the precision of a double, so no tolerance
    // test is needed.
    for (int i = 0; i < 100; ++i) {
        const double mid = (lo + hi) / 2;
        const double below = 0.5 * std::erfc(-mid / std::sqrt(2.0));
        (below < confidence ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

Estimate running_estimate(const std::vector<int32_t>& counts, const SpectrumInformationRecord& info,
                          const DetectionSettings& s) {
    Estimate e;
    const double live = static_cast<double>(info.liveTime) / 1e6;
    // The negated comparisons also turn away NaN. Live time and reference rate are divisors below,
    // and a zero evChannel would put every channel at one energy.
    if (!(live > 0) || !(std::fabs(info.evChannel) > 0) || !(s.reference_lb_rate > 0)) return e;
    const EnergyWindow w = decision_window(s);
    const double width = w.high - w.low;
    const double gross = sum_window(counts, info, w.low, w.high);
    const double side = sum_window(counts, info, w.low - width / 2, w.low) + sum_window(counts, info, w.high, w.high + width / 2);
    const double net = gross - side;  // the side windows together are as wide as the window
    // With reference 1.0 at 320 counts per second and 10 s live, a gross of 1000 less a side of
    // 360 gives 640 * 0.0003125 = 2.0.
    const double scale = s.reference_lead / s.reference_lb_rate / live;
    e.valid = true;
    e.value = net * scale;
    // Gross and side are separate counts, so their variances add although the counts are
    // subtracted.
    e.sigma = std::sqrt(gross + side) * scale;
    const double z = one_sided_z(s.confidence);
    // Negative or positive needs the whole interval of z sigmas on one side of the threshold; an
    // interval that reaches it stays 2.
    e.decision = e.value + z * e.sigma < s.threshold ? 0 : e.value - z * e.sigma > s.threshold ? 1 : 2;
    return e;
}

}  // namespace zelctl
