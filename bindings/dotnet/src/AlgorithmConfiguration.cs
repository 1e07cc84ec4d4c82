// The lead-detection algorithm's parameters in their nine groups. Each
// property is the server's own short name in PascalCase ("seuil_regl" is
// SeuilRegl), which its XML doc gives; dates are DateTimeOffset, durations
// TimeSpan.
using System;
using System.Collections.Generic;

namespace Zel.Dotnet
{
    /// <summary>
    /// The algorithm's global parameters ("globals").
    /// </summary>
    public sealed class AlgorithmGlobals
    {
        /// <summary>The server's "theta_0", a date.</summary>
        public DateTimeOffset Theta0 { get; set; }
        /// <summary>The server's "t_0", a date.</summary>
        public DateTimeOffset T0 { get; set; }
        /// <summary>The server's "t_1", a duration.</summary>
        public TimeSpan T1 { get; set; }
        /// <summary>The server's "A_0".</summary>
        public double A0 { get; set; }
        /// <summary>The server's "seuil_regl".</summary>
        public double SeuilRegl { get; set; }
        /// <summary>The server's "Compton_mini".</summary>
        public double ComptonMini { get; set; }
        /// <summary>The server's "conf".</summary>
        public double Conf { get; set; }
        /// <summary>The server's "T_demivie", a duration.</summary>
        public TimeSpan TDemivie { get; set; }
        /// <summary>The server's "Max_i_0Pb".</summary>
        public double MaxI0Pb { get; set; }
    }

    /// <summary>
    /// The algorithm's particular limits ("particularities").
    /// </summary>
    public sealed class AlgorithmParticularities
    {
        /// <summary>The server's "LimPONEBaKalpha_0".</summary>
        public double LimPONEBaKalpha0 { get; set; }
        /// <summary>The server's "LimPONEZnKalpha_0".</summary>
        public double LimPONEZnKalpha0 { get; set; }
        /// <summary>The server's "LimZnKalpha_0".</summary>
        public double LimZnKalpha0 { get; set; }
        /// <summary>The server's "LimTiKalpha_0".</summary>
        public double LimTiKalpha0 { get; set; }
        /// <summary>The server's "Min_ip_ec".</summary>
        public double MinIpEc { get; set; }
        /// <summary>The server's "Max_ip_ec".</summary>
        public double MaxIpEc { get; set; }
    }

    /// <summary>
    /// The algorithm's parameters of the L lines ("xRaylinesL").
    /// </summary>
    public sealed class AlgorithmXRaylinesL
    {
        /// <summary>The server's "LimiteLalpha".</summary>
        public double LimiteLalpha { get; set; }
        /// <summary>The server's "ValeurLalphalimite".</summary>
        public double ValeurLalphalimite { get; set; }
        /// <summary>The server's "LimiteLbeta".</summary>
        public double LimiteLbeta { get; set; }
        /// <summary>The server's "ValeurLbetalimite".</summary>
        public double ValeurLbetalimite { get; set; }
        /// <summary>The server's "LEL".</summary>
        public double Lel { get; set; }
        /// <summary>The server's "LZN".</summary>
        public double Lzn { get; set; }
        /// <summary>The server's "LET".</summary>
        public double Let { get; set; }
        /// <summary>The server's "CrefB_L".</summary>
        public double CrefBL { get; set; }
        /// <summary>The server's "CrefH_L".</summary>
        public double CrefHL { get; set; }
        /// <summary>The server's "EXP_A".</summary>
        public double ExpA { get; set; }
        /// <summary>The server's "EXP_B".</summary>
        public double ExpB { get; set; }
        /// <summary>The server's "RLbetaLalpha_lim".</summary>
        public double RLbetaLalphaLim { get; set; }
        /// <summary>The server's "RLbetaLalpha_lim_2".</summary>
        public double RLbetaLalphaLim2 { get; set; }
        /// <summary>The server's "plage_L".</summary>
        public double PlageL { get; set; }
        /// <summary>The server's "booster_L1".</summary>
        public double BoosterL1 { get; set; }
        /// <summary>The server's "booster_Lel".</summary>
        public double BoosterLel { get; set; }
        /// <summary>The server's "booster_Lzn".</summary>
        public double BoosterLzn { get; set; }
        /// <summary>The server's "booster_Lti".</summary>
        public double BoosterLti { get; set; }
        /// <summary>The server's "booster_Lec".</summary>
        public double BoosterLec { get; set; }
        /// <summary>The server's "C_L_max".</summary>
        public double CLMax { get; set; }
        /// <summary>The server's "P_K".</summary>
        public bool PK { get; set; }
    }

    /// <summary>
    /// The algorithm's parameters of the K lines ("xRaylinesK").
    /// </summary>
    public sealed class AlgorithmXRaylinesK
    {
        /// <summary>The server's "LimiteKalpha".</summary>
        public double LimiteKalpha { get; set; }
        /// <summary>The server's "ValeurKalphalimite".</summary>
        public double ValeurKalphalimite { get; set; }
        /// <summary>The server's "KEL".</summary>
        public double Kel { get; set; }
        /// <summary>The server's "KZN".</summary>
        public double Kzn { get; set; }
        /// <summary>The server's "KET".</summary>
        public double Ket { get; set; }
        /// <summary>The server's "KEC".</summary>
        public double Kec { get; set; }
        /// <summary>The server's "CrefB_K".</summary>
        public double CrefBK { get; set; }
        /// <summary>The server's "CrefH_K".</summary>
        public double CrefHK { get; set; }
        /// <summary>The server's "plage_K".</summary>
        public double PlageK { get; set; }
        /// <summary>The server's "booster_K1".</summary>
        public double BoosterK1 { get; set; }
        /// <summary>The server's "booster_Kel".</summary>
        public double BoosterKel { get; set; }
        /// <summary>The server's "booster_Kzn".</summary>
        public double BoosterKzn { get; set; }
        /// <summary>The server's "booster_Kti".</summary>
        public double BoosterKti { get; set; }
        /// <summary>The server's "booster_Kec".</summary>
        public double BoosterKec { get; set; }
    }

    /// <summary>
    /// The algorithm's parameters of the L-beta line ("xRaylinesLb").
    /// </summary>
    public sealed class AlgorithmXRaylinesLb
    {
        /// <summary>The server's "Lb_EC".</summary>
        public double LbEC { get; set; }
        /// <summary>The server's "Lb_EL".</summary>
        public double LbEL { get; set; }
        /// <summary>The server's "Lb_ET".</summary>
        public double LbET { get; set; }
        /// <summary>The server's "Lb_ZN".</summary>
        public double LbZN { get; set; }
        /// <summary>The server's "plage_Lb".</summary>
        public double PlageLb { get; set; }
        /// <summary>The server's "booster_Lb1".</summary>
        public double BoosterLb1 { get; set; }
        /// <summary>The server's "booster_Lb_ec".</summary>
        public double BoosterLbEc { get; set; }
        /// <summary>The server's "booster_Lb_el".</summary>
        public double BoosterLbEl { get; set; }
        /// <summary>The server's "booster_Lb_ti".</summary>
        public double BoosterLbTi { get; set; }
        /// <summary>The server's "booster_Lb_zn".</summary>
        public double BoosterLbZn { get; set; }
    }

    /// <summary>
    /// The algorithm's calibrated reference parameters ("calibratedReference0").
    /// </summary>
    public sealed class AlgorithmCalibratedReference0
    {
        /// <summary>The server's "TrefB_s", a duration.</summary>
        public TimeSpan TrefBS { get; set; }
        /// <summary>The server's "TrefB_p", a duration.</summary>
        public TimeSpan TrefBP { get; set; }
        /// <summary>The server's "TrefB_ti", a duration.</summary>
        public TimeSpan TrefBTi { get; set; }
        /// <summary>The server's "TrefB_zn", a duration.</summary>
        public TimeSpan TrefBZn { get; set; }
        /// <summary>The server's "TrefB_el", a duration.</summary>
        public TimeSpan TrefBEl { get; set; }
        /// <summary>The server's "TrefB_ec", a duration.</summary>
        public TimeSpan TrefBEc { get; set; }
        /// <summary>The server's "TrefH_s", a duration.</summary>
        public TimeSpan TrefHS { get; set; }
        /// <summary>The server's "TrefH_p", a duration.</summary>
        public TimeSpan TrefHP { get; set; }
        /// <summary>The server's "TrefH_ti", a duration.</summary>
        public TimeSpan TrefHTi { get; set; }
        /// <summary>The server's "TrefH_zn", a duration.</summary>
        public TimeSpan TrefHZn { get; set; }
        /// <summary>The server's "TrefH_el", a duration.</summary>
        public TimeSpan TrefHEl { get; set; }
        /// <summary>The server's "TrefH_ec", a duration.</summary>
        public TimeSpan TrefHEc { get; set; }
        /// <summary>The server's "Lalpha_refB_s_0".</summary>
        public double LalphaRefBS0 { get; set; }
        /// <summary>The server's "Lalpha_refB_p_0".</summary>
        public double LalphaRefBP0 { get; set; }
        /// <summary>The server's "Lalpha_refB_p_ti_0".</summary>
        public double LalphaRefBPTi0 { get; set; }
        /// <summary>The server's "Lalpha_refB_p_zn_0".</summary>
        public double LalphaRefBPZn0 { get; set; }
        /// <summary>The server's "Lalpha_refB_p_el_0".</summary>
        public double LalphaRefBPEl0 { get; set; }
        /// <summary>The server's "Lalpha_refB_p_ec_0".</summary>
        public double LalphaRefBPEc0 { get; set; }
        /// <summary>The server's "Lbeta_refB_s_0".</summary>
        public double LbetaRefBS0 { get; set; }
        /// <summary>The server's "Lbeta_refB_p_0".</summary>
        public double LbetaRefBP0 { get; set; }
        /// <summary>The server's "Lbeta_refB_p_ti_0".</summary>
        public double LbetaRefBPTi0 { get; set; }
        /// <summary>The server's "Lbeta_refB_p_zn_0".</summary>
        public double LbetaRefBPZn0 { get; set; }
        /// <summary>The server's "Lbeta_refB_p_el_0".</summary>
        public double LbetaRefBPEl0 { get; set; }
        /// <summary>The server's "Lbeta_refB_p_ec_0".</summary>
        public double LbetaRefBPEc0 { get; set; }
        /// <summary>The server's "Kalpha_refB_p_0".</summary>
        public double KalphaRefBP0 { get; set; }
        /// <summary>The server's "Kalpha_refB_p_ti_0".</summary>
        public double KalphaRefBPTi0 { get; set; }
        /// <summary>The server's "Kalpha_refB_p_zn_0".</summary>
        public double KalphaRefBPZn0 { get; set; }
        /// <summary>The server's "Kalpha_refB_p_el_0".</summary>
        public double KalphaRefBPEl0 { get; set; }
        /// <summary>The server's "Kalpha_refB_p_ec_0".</summary>
        public double KalphaRefBPEc0 { get; set; }
        /// <summary>The server's "C_L_refH".</summary>
        public double CLRefH { get; set; }
        /// <summary>The server's "C_K_refH".</summary>
        public double CKRefH { get; set; }
        /// <summary>The server's "Lalpha_refH_p_0".</summary>
        public double LalphaRefHP0 { get; set; }
        /// <summary>The server's "Lalpha_refH_p_ti_0".</summary>
        public double LalphaRefHPTi0 { get; set; }
        /// <summary>The server's "Lalpha_refH_p_zn_0".</summary>
        public double LalphaRefHPZn0 { get; set; }
        /// <summary>The server's "Lalpha_refH_p_el_0".</summary>
        public double LalphaRefHPEl0 { get; set; }
        /// <summary>The server's "Lalpha_refH_s_0".</summary>
        public double LalphaRefHS0 { get; set; }
        /// <summary>The server's "Lalpha_refH_p_ec_0".</summary>
        public double LalphaRefHPEc0 { get; set; }
        /// <summary>The server's "Lbeta_refH_s_0".</summary>
        public double LbetaRefHS0 { get; set; }
        /// <summary>The server's "Lbeta_refH_p_0".</summary>
        public double LbetaRefHP0 { get; set; }
        /// <summary>The server's "Lbeta_refH_p_ti_0".</summary>
        public double LbetaRefHPTi0 { get; set; }
        /// <summary>The server's "Lbeta_refH_p_zn_0".</summary>
        public double LbetaRefHPZn0 { get; set; }
        /// <summary>The server's "Lbeta_refH_p_el_0".</summary>
        public double LbetaRefHPEl0 { get; set; }
        /// <summary>The server's "Lbeta_refH_p_ec_0".</summary>
        public double LbetaRefHPEc0 { get; set; }
        /// <summary>The server's "Kalpha_refH_p_0".</summary>
        public double KalphaRefHP0 { get; set; }
        /// <summary>The server's "Kalpha_refH_p_ti_0".</summary>
        public double KalphaRefHPTi0 { get; set; }
        /// <summary>The server's "Kalpha_refH_p_zn_0".</summary>
        public double KalphaRefHPZn0 { get; set; }
        /// <summary>The server's "Kalpha_refH_p_el_0".</summary>
        public double KalphaRefHPEl0 { get; set; }
        /// <summary>The server's "Kalpha_refH_p_ec_0".</summary>
        public double KalphaRefHPEc0 { get; set; }
        /// <summary>The server's "Lim1_tau", a duration.</summary>
        public TimeSpan Lim1Tau { get; set; }
        /// <summary>The server's "Lim2_tau", a duration.</summary>
        public TimeSpan Lim2Tau { get; set; }
        /// <summary>The server's "a_Bs1".</summary>
        public double ABs1 { get; set; }
        /// <summary>The server's "a_Bs2".</summary>
        public double ABs2 { get; set; }
        /// <summary>The server's "b_Bs1".</summary>
        public double BBs1 { get; set; }
        /// <summary>The server's "b_Bs2".</summary>
        public double BBs2 { get; set; }
        /// <summary>The server's "a_Bp1".</summary>
        public double ABp1 { get; set; }
        /// <summary>The server's "a_Bp2".</summary>
        public double ABp2 { get; set; }
        /// <summary>The server's "b_Bp1".</summary>
        public double BBp1 { get; set; }
        /// <summary>The server's "b_Bp2".</summary>
        public double BBp2 { get; set; }
        /// <summary>The server's "a_Bti1".</summary>
        public double ABti1 { get; set; }
        /// <summary>The server's "a_Bti2".</summary>
        public double ABti2 { get; set; }
        /// <summary>The server's "b_Bti1".</summary>
        public double BBti1 { get; set; }
        /// <summary>The server's "b_Bti2".</summary>
        public double BBti2 { get; set; }
        /// <summary>The server's "a_Bzn1".</summary>
        public double ABzn1 { get; set; }
        /// <summary>The server's "a_Bzn2".</summary>
        public double ABzn2 { get; set; }
        /// <summary>The server's "b_Bzn1".</summary>
        public double BBzn1 { get; set; }
        /// <summary>The server's "b_Bzn2".</summary>
        public double BBzn2 { get; set; }
        /// <summary>The server's "a_Bel1".</summary>
        public double ABel1 { get; set; }
        /// <summary>The server's "a_Bel2".</summary>
        public double ABel2 { get; set; }
        /// <summary>The server's "b_Bel1".</summary>
        public double BBel1 { get; set; }
        /// <summary>The server's "b_Bel2".</summary>
        public double BBel2 { get; set; }
        /// <summary>The server's "a_Bec1".</summary>
        public double ABec1 { get; set; }
        /// <summary>The server's "a_Bec2".</summary>
        public double ABec2 { get; set; }
        /// <summary>The server's "b_Bec1".</summary>
        public double BBec1 { get; set; }
        /// <summary>The server's "b_Bec2".</summary>
        public double BBec2 { get; set; }
    }

    /// <summary>
    /// The algorithm's accuracy-check parameters ("accuracyChecks").
    /// </summary>
    public sealed class AlgorithmAccuracyChecks
    {
        /// <summary>The server's "Trefvj_0", a duration.</summary>
        public TimeSpan Trefvj0 { get; set; }
        /// <summary>The server's "Lim_deriv_Cvj".</summary>
        public double LimDerivCvj { get; set; }
        /// <summary>The server's "Cvj_th".</summary>
        public double CvjTh { get; set; }
        /// <summary>The server's "LimiteLbetavj".</summary>
        public double LimiteLbetavj { get; set; }
        /// <summary>The server's "ValeurLbetavjlimite".</summary>
        public double ValeurLbetavjlimite { get; set; }
        /// <summary>The server's "Lbeta_refvj_0".</summary>
        public double LbetaRefvj0 { get; set; }
        /// <summary>The server's "Cvj_ajust".</summary>
        public double CvjAjust { get; set; }
    }

    /// <summary>
    /// Which results the algorithm computes ("resultChoices").
    /// </summary>
    public sealed class AlgorithmResultChoices
    {
        /// <summary>The server's "bd_el".</summary>
        public bool BdEl { get; set; }
        /// <summary>The server's "bd_zn".</summary>
        public bool BdZn { get; set; }
        /// <summary>The server's "bd_ti".</summary>
        public bool BdTi { get; set; }
        /// <summary>The server's "bd_ec".</summary>
        public bool BdEc { get; set; }
        /// <summary>The server's "Lalpha_0_limite".</summary>
        public double Lalpha0Limite { get; set; }
        /// <summary>The server's "Lbeta_0_limite".</summary>
        public double Lbeta0Limite { get; set; }
        /// <summary>The server's "Kalpha_0_limite".</summary>
        public double Kalpha0Limite { get; set; }
        /// <summary>The server's "Kbeta_0_limite".</summary>
        public double Kbeta0Limite { get; set; }
    }

    /// <summary>
    /// The algorithm's live-time checks ("livetimeChecks").
    /// </summary>
    public sealed class AlgorithmLivetimeChecks
    {
        /// <summary>The server's "Tau1_t0", a duration.</summary>
        public TimeSpan Tau1T0 { get; set; }
        /// <summary>The server's "Tau1_t1", a duration.</summary>
        public TimeSpan Tau1T1 { get; set; }
        /// <summary>The server's "Tau2_t0", a duration.</summary>
        public TimeSpan Tau2T0 { get; set; }
        /// <summary>The server's "Tau2_t1", a duration.</summary>
        public TimeSpan Tau2T1 { get; set; }
        /// <summary>The server's "Tau3_t0", a duration.</summary>
        public TimeSpan Tau3T0 { get; set; }
        /// <summary>The server's "Tau3_t1", a duration.</summary>
        public TimeSpan Tau3T1 { get; set; }
        /// <summary>The server's "Tau4_t0", a duration.</summary>
        public TimeSpan Tau4T0 { get; set; }
        /// <summary>The server's "Tau4_t1", a duration.</summary>
        public TimeSpan Tau4T1 { get; set; }
        /// <summary>The server's "amort_1".</summary>
        public double Amort1 { get; set; }
        /// <summary>The server's "Tau5_t0", a duration.</summary>
        public TimeSpan Tau5T0 { get; set; }
        /// <summary>The server's "Tau5_t1", a duration.</summary>
        public TimeSpan Tau5T1 { get; set; }
        /// <summary>The server's "amort_2".</summary>
        public double Amort2 { get; set; }
    }

    /// <summary>
    /// The lead-detection algorithm's parameters, in nine groups ("algorithm").
    /// </summary>
    public sealed class AlgorithmConfiguration
    {
        /// <summary>The server's "globals".</summary>
        public AlgorithmGlobals Globals { get; set; } = new AlgorithmGlobals();
        /// <summary>The server's "particularities".</summary>
        public AlgorithmParticularities Particularities { get; set; } = new AlgorithmParticularities();
        /// <summary>The server's "xRaylinesL".</summary>
        public AlgorithmXRaylinesL XRaylinesL { get; set; } = new AlgorithmXRaylinesL();
        /// <summary>The server's "xRaylinesK".</summary>
        public AlgorithmXRaylinesK XRaylinesK { get; set; } = new AlgorithmXRaylinesK();
        /// <summary>The server's "xRaylinesLb".</summary>
        public AlgorithmXRaylinesLb XRaylinesLb { get; set; } = new AlgorithmXRaylinesLb();
        /// <summary>The server's "calibratedReference0".</summary>
        public AlgorithmCalibratedReference0 CalibratedReference0 { get; set; } = new AlgorithmCalibratedReference0();
        /// <summary>The server's "accuracyChecks".</summary>
        public AlgorithmAccuracyChecks AccuracyChecks { get; set; } = new AlgorithmAccuracyChecks();
        /// <summary>The server's "resultChoices".</summary>
        public AlgorithmResultChoices ResultChoices { get; set; } = new AlgorithmResultChoices();
        /// <summary>The server's "livetimeChecks".</summary>
        public AlgorithmLivetimeChecks LivetimeChecks { get; set; } = new AlgorithmLivetimeChecks();
    }
}
