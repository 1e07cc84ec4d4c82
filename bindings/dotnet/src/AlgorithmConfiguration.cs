// The lead-detection algorithm's parameters in their nine groups. The
// properties keep the server's own short names, with a capital first
// letter; dates are DateTimeOffset, durations TimeSpan.
using System;
using System.Collections.Generic;

namespace Zel.Dotnet
{
    public sealed class AlgorithmGlobals
    {
        public DateTimeOffset Theta_0 { get; set; }
        public DateTimeOffset T_0 { get; set; }
        public TimeSpan T_1 { get; set; }
        public double A_0 { get; set; }
        public double Seuil_regl { get; set; }
        public double Compton_mini { get; set; }
        public double Conf { get; set; }
        public TimeSpan T_demivie { get; set; }
        public double Max_i_0Pb { get; set; }
    }

    public sealed class AlgorithmParticularities
    {
        public double LimPONEBaKalpha_0 { get; set; }
        public double LimPONEZnKalpha_0 { get; set; }
        public double LimZnKalpha_0 { get; set; }
        public double LimTiKalpha_0 { get; set; }
        public double Min_ip_ec { get; set; }
        public double Max_ip_ec { get; set; }
    }

    public sealed class AlgorithmXRaylinesL
    {
        public double LimiteLalpha { get; set; }
        public double ValeurLalphalimite { get; set; }
        public double LimiteLbeta { get; set; }
        public double ValeurLbetalimite { get; set; }
        public double LEL { get; set; }
        public double LZN { get; set; }
        public double LET { get; set; }
        public double CrefB_L { get; set; }
        public double CrefH_L { get; set; }
        public double EXP_A { get; set; }
        public double EXP_B { get; set; }
        public double RLbetaLalpha_lim { get; set; }
        public double RLbetaLalpha_lim_2 { get; set; }
        public double Plage_L { get; set; }
        public double Booster_L1 { get; set; }
        public double Booster_Lel { get; set; }
        public double Booster_Lzn { get; set; }
        public double Booster_Lti { get; set; }
        public double Booster_Lec { get; set; }
        public double C_L_max { get; set; }
        public bool P_K { get; set; }
    }

    public sealed class AlgorithmXRaylinesK
    {
        public double LimiteKalpha { get; set; }
        public double ValeurKalphalimite { get; set; }
        public double KEL { get; set; }
        public double KZN { get; set; }
        public double KET { get; set; }
        public double KEC { get; set; }
        public double CrefB_K { get; set; }
        public double CrefH_K { get; set; }
        public double Plage_K { get; set; }
        public double Booster_K1 { get; set; }
        public double Booster_Kel { get; set; }
        public double Booster_Kzn { get; set; }
        public double Booster_Kti { get; set; }
        public double Booster_Kec { get; set; }
    }

    public sealed class AlgorithmXRaylinesLb
    {
        public double Lb_EC { get; set; }
        public double Lb_EL { get; set; }
        public double Lb_ET { get; set; }
        public double Lb_ZN { get; set; }
        public double Plage_Lb { get; set; }
        public double Booster_Lb1 { get; set; }
        public double Booster_Lb_ec { get; set; }
        public double Booster_Lb_el { get; set; }
        public double Booster_Lb_ti { get; set; }
        public double Booster_Lb_zn { get; set; }
    }

    public sealed class AlgorithmCalibratedReference0
    {
        public TimeSpan TrefB_s { get; set; }
        public TimeSpan TrefB_p { get; set; }
        public TimeSpan TrefB_ti { get; set; }
        public TimeSpan TrefB_zn { get; set; }
        public TimeSpan TrefB_el { get; set; }
        public TimeSpan TrefB_ec { get; set; }
        public TimeSpan TrefH_s { get; set; }
        public TimeSpan TrefH_p { get; set; }
        public TimeSpan TrefH_ti { get; set; }
        public TimeSpan TrefH_zn { get; set; }
        public TimeSpan TrefH_el { get; set; }
        public TimeSpan TrefH_ec { get; set; }
        public double Lalpha_refB_s_0 { get; set; }
        public double Lalpha_refB_p_0 { get; set; }
        public double Lalpha_refB_p_ti_0 { get; set; }
        public double Lalpha_refB_p_zn_0 { get; set; }
        public double Lalpha_refB_p_el_0 { get; set; }
        public double Lalpha_refB_p_ec_0 { get; set; }
        public double Lbeta_refB_s_0 { get; set; }
        public double Lbeta_refB_p_0 { get; set; }
        public double Lbeta_refB_p_ti_0 { get; set; }
        public double Lbeta_refB_p_zn_0 { get; set; }
        public double Lbeta_refB_p_el_0 { get; set; }
        public double Lbeta_refB_p_ec_0 { get; set; }
        public double Kalpha_refB_p_0 { get; set; }
        public double Kalpha_refB_p_ti_0 { get; set; }
        public double Kalpha_refB_p_zn_0 { get; set; }
        public double Kalpha_refB_p_el_0 { get; set; }
        public double Kalpha_refB_p_ec_0 { get; set; }
        public double C_L_refH { get; set; }
        public double C_K_refH { get; set; }
        public double Lalpha_refH_p_0 { get; set; }
        public double Lalpha_refH_p_ti_0 { get; set; }
        public double Lalpha_refH_p_zn_0 { get; set; }
        public double Lalpha_refH_p_el_0 { get; set; }
        public double Lalpha_refH_s_0 { get; set; }
        public double Lalpha_refH_p_ec_0 { get; set; }
        public double Lbeta_refH_s_0 { get; set; }
        public double Lbeta_refH_p_0 { get; set; }
        public double Lbeta_refH_p_ti_0 { get; set; }
        public double Lbeta_refH_p_zn_0 { get; set; }
        public double Lbeta_refH_p_el_0 { get; set; }
        public double Lbeta_refH_p_ec_0 { get; set; }
        public double Kalpha_refH_p_0 { get; set; }
        public double Kalpha_refH_p_ti_0 { get; set; }
        public double Kalpha_refH_p_zn_0 { get; set; }
        public double Kalpha_refH_p_el_0 { get; set; }
        public double Kalpha_refH_p_ec_0 { get; set; }
        public TimeSpan Lim1_tau { get; set; }
        public TimeSpan Lim2_tau { get; set; }
        public double A_Bs1 { get; set; }
        public double A_Bs2 { get; set; }
        public double B_Bs1 { get; set; }
        public double B_Bs2 { get; set; }
        public double A_Bp1 { get; set; }
        public double A_Bp2 { get; set; }
        public double B_Bp1 { get; set; }
        public double B_Bp2 { get; set; }
        public double A_Bti1 { get; set; }
        public double A_Bti2 { get; set; }
        public double B_Bti1 { get; set; }
        public double B_Bti2 { get; set; }
        public double A_Bzn1 { get; set; }
        public double A_Bzn2 { get; set; }
        public double B_Bzn1 { get; set; }
        public double B_Bzn2 { get; set; }
        public double A_Bel1 { get; set; }
        public double A_Bel2 { get; set; }
        public double B_Bel1 { get; set; }
        public double B_Bel2 { get; set; }
        public double A_Bec1 { get; set; }
        public double A_Bec2 { get; set; }
        public double B_Bec1 { get; set; }
        public double B_Bec2 { get; set; }
    }

    public sealed class AlgorithmAccuracyChecks
    {
        public TimeSpan Trefvj_0 { get; set; }
        public double Lim_deriv_Cvj { get; set; }
        public double Cvj_th { get; set; }
        public double LimiteLbetavj { get; set; }
        public double ValeurLbetavjlimite { get; set; }
        public double Lbeta_refvj_0 { get; set; }
        public double Cvj_ajust { get; set; }
    }

    public sealed class AlgorithmResultChoices
    {
        public bool Bd_el { get; set; }
        public bool Bd_zn { get; set; }
        public bool Bd_ti { get; set; }
        public bool Bd_ec { get; set; }
        public double Lalpha_0_limite { get; set; }
        public double Lbeta_0_limite { get; set; }
        public double Kalpha_0_limite { get; set; }
        public double Kbeta_0_limite { get; set; }
    }

    public sealed class AlgorithmLivetimeChecks
    {
        public TimeSpan Tau1_t0 { get; set; }
        public TimeSpan Tau1_t1 { get; set; }
        public TimeSpan Tau2_t0 { get; set; }
        public TimeSpan Tau2_t1 { get; set; }
        public TimeSpan Tau3_t0 { get; set; }
        public TimeSpan Tau3_t1 { get; set; }
        public TimeSpan Tau4_t0 { get; set; }
        public TimeSpan Tau4_t1 { get; set; }
        public double Amort_1 { get; set; }
        public TimeSpan Tau5_t0 { get; set; }
        public TimeSpan Tau5_t1 { get; set; }
        public double Amort_2 { get; set; }
    }

    public sealed class AlgorithmConfiguration
    {
        public AlgorithmGlobals Globals { get; set; } = new AlgorithmGlobals();
        public AlgorithmParticularities Particularities { get; set; } = new AlgorithmParticularities();
        public AlgorithmXRaylinesL XRaylinesL { get; set; } = new AlgorithmXRaylinesL();
        public AlgorithmXRaylinesK XRaylinesK { get; set; } = new AlgorithmXRaylinesK();
        public AlgorithmXRaylinesLb XRaylinesLb { get; set; } = new AlgorithmXRaylinesLb();
        public AlgorithmCalibratedReference0 CalibratedReference0 { get; set; } = new AlgorithmCalibratedReference0();
        public AlgorithmAccuracyChecks AccuracyChecks { get; set; } = new AlgorithmAccuracyChecks();
        public AlgorithmResultChoices ResultChoices { get; set; } = new AlgorithmResultChoices();
        public AlgorithmLivetimeChecks LivetimeChecks { get; set; } = new AlgorithmLivetimeChecks();
    }
}
