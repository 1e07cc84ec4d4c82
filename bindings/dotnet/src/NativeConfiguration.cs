// The configuration records of zel_dotnet.h: the server's whole
// configuration as one 2240-byte record (in a 32-bit process) with its
// groups inline. Texts are pointers, flags one byte, and every 64-bit
// integer is either epoch seconds or microseconds as its comment says; the
// managed configuration classes give those the .NET types.
using System;
using System.Runtime.InteropServices;

namespace Zel.Dotnet
{
    internal static partial class Native
    {
        [StructLayout(LayoutKind.Sequential)]
        public struct DPPConfigurationRecord
        {
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = DppTextCapacity)]
            public IntPtr[] amptekConfig;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct DataSetConfigurationRecord
        {
            public IntPtr name;
            public int sequenceMaxValue;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct StorageConfigurationRecord
        {
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = DataSetCapacity)]
            public DataSetConfigurationRecord[] dataSets;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct CalibrationConfigurationRecord
        {
            public long minDuration; // microseconds
            public long maxDuration; // microseconds
            public int peakChannelMinCount;
            public double maxEvPerChannel;
            public int peakWidthComputation;
            public int halfSmoothingWidth;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct CalibrationResultRecord
        {
            public int channelPbLb;
            public double energyPbLb;
            public int channelWKa;
            public double energyWKa;
            public SourceActivityRecord sourceActivity;
            public double evChannel;
            public long lastCalibrationDate; // epoch seconds
            public double offset;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct ReferenceInformationRecord
        {
            public double leadConcentration;
            public double leadLaIntensity;
            public double leadLbIntensity;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct MeasureConfigurationRecord
        {
            public double leadDetectionThreshold;
            public CalibrationResultRecord calibration;
            public ReferenceInformationRecord referenceInformation;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct AcqConfigurationRecord
        {
            public long frequency; // microseconds
            public CalibrationConfigurationRecord calibration;
            public MeasureConfigurationRecord measure;
            [MarshalAs(UnmanagedType.ByValArray, SizeConst = 16)]
            public byte[] reserved;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct AlgorithmGlobalsRecord
        {
            public long theta_0; // epoch seconds
            public long t_0; // epoch seconds
            public long t_1; // microseconds
            public double A_0;
            public double seuil_regl;
            public double Compton_mini;
            public double conf;
            public long T_demivie; // microseconds
            public double Max_i_0Pb;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct AlgorithmParticularitiesRecord
        {
            public double LimPONEBaKalpha_0;
            public double LimPONEZnKalpha_0;
            public double LimZnKalpha_0;
            public double LimTiKalpha_0;
            public double Min_ip_ec;
            public double Max_ip_ec;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct AlgorithmXRaylinesLRecord
        {
            public double LimiteLalpha;
            public double ValeurLalphalimite;
            public double LimiteLbeta;
            public double ValeurLbetalimite;
            public double LEL;
            public double LZN;
            public double LET;
            public double CrefB_L;
            public double CrefH_L;
            public double EXP_A;
            public double EXP_B;
            public double RLbetaLalpha_lim;
            public double RLbetaLalpha_lim_2;
            public double plage_L;
            public double booster_L1;
            public double booster_Lel;
            public double booster_Lzn;
            public double booster_Lti;
            public double booster_Lec;
            public double C_L_max;
            public byte P_K;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct AlgorithmXRaylinesKRecord
        {
            public double LimiteKalpha;
            public double ValeurKalphalimite;
            public double KEL;
            public double KZN;
            public double KET;
            public double KEC;
            public double CrefB_K;
            public double CrefH_K;
            public double plage_K;
            public double booster_K1;
            public double booster_Kel;
            public double booster_Kzn;
            public double booster_Kti;
            public double booster_Kec;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct AlgorithmXRaylinesLbRecord
        {
            public double Lb_EC;
            public double Lb_EL;
            public double Lb_ET;
            public double Lb_ZN;
            public double plage_Lb;
            public double booster_Lb1;
            public double booster_Lb_ec;
            public double booster_Lb_el;
            public double booster_Lb_ti;
            public double booster_Lb_zn;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct AlgorithmCalibratedReference0Record
        {
            public long TrefB_s; // microseconds
            public long TrefB_p; // microseconds
            public long TrefB_ti; // microseconds
            public long TrefB_zn; // microseconds
            public long TrefB_el; // microseconds
            public long TrefB_ec; // microseconds
            public long TrefH_s; // microseconds
            public long TrefH_p; // microseconds
            public long TrefH_ti; // microseconds
            public long TrefH_zn; // microseconds
            public long TrefH_el; // microseconds
            public long TrefH_ec; // microseconds
            public double Lalpha_refB_s_0;
            public double Lalpha_refB_p_0;
            public double Lalpha_refB_p_ti_0;
            public double Lalpha_refB_p_zn_0;
            public double Lalpha_refB_p_el_0;
            public double Lalpha_refB_p_ec_0;
            public double Lbeta_refB_s_0;
            public double Lbeta_refB_p_0;
            public double Lbeta_refB_p_ti_0;
            public double Lbeta_refB_p_zn_0;
            public double Lbeta_refB_p_el_0;
            public double Lbeta_refB_p_ec_0;
            public double Kalpha_refB_p_0;
            public double Kalpha_refB_p_ti_0;
            public double Kalpha_refB_p_zn_0;
            public double Kalpha_refB_p_el_0;
            public double Kalpha_refB_p_ec_0;
            public double C_L_refH;
            public double C_K_refH;
            public double Lalpha_refH_p_0;
            public double Lalpha_refH_p_ti_0;
            public double Lalpha_refH_p_zn_0;
            public double Lalpha_refH_p_el_0;
            public double Lalpha_refH_s_0;
            public double Lalpha_refH_p_ec_0;
            public double Lbeta_refH_s_0;
            public double Lbeta_refH_p_0;
            public double Lbeta_refH_p_ti_0;
            public double Lbeta_refH_p_zn_0;
            public double Lbeta_refH_p_el_0;
            public double Lbeta_refH_p_ec_0;
            public double Kalpha_refH_p_0;
            public double Kalpha_refH_p_ti_0;
            public double Kalpha_refH_p_zn_0;
            public double Kalpha_refH_p_el_0;
            public double Kalpha_refH_p_ec_0;
            public long Lim1_tau; // microseconds
            public long Lim2_tau; // microseconds
            public double a_Bs1;
            public double a_Bs2;
            public double b_Bs1;
            public double b_Bs2;
            public double a_Bp1;
            public double a_Bp2;
            public double b_Bp1;
            public double b_Bp2;
            public double a_Bti1;
            public double a_Bti2;
            public double b_Bti1;
            public double b_Bti2;
            public double a_Bzn1;
            public double a_Bzn2;
            public double b_Bzn1;
            public double b_Bzn2;
            public double a_Bel1;
            public double a_Bel2;
            public double b_Bel1;
            public double b_Bel2;
            public double a_Bec1;
            public double a_Bec2;
            public double b_Bec1;
            public double b_Bec2;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct AlgorithmAccuracyChecksRecord
        {
            public long Trefvj_0; // microseconds
            public double Lim_deriv_Cvj;
            public double Cvj_th;
            public double LimiteLbetavj;
            public double ValeurLbetavjlimite;
            public double Lbeta_refvj_0;
            public double Cvj_ajust;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct AlgorithmResultChoicesRecord
        {
            public byte bd_el;
            public byte bd_zn;
            public byte bd_ti;
            public byte bd_ec;
            public double Lalpha_0_limite;
            public double Lbeta_0_limite;
            public double Kalpha_0_limite;
            public double Kbeta_0_limite;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct AlgorithmLivetimeChecksRecord
        {
            public long Tau1_t0; // microseconds
            public long Tau1_t1; // microseconds
            public long Tau2_t0; // microseconds
            public long Tau2_t1; // microseconds
            public long Tau3_t0; // microseconds
            public long Tau3_t1; // microseconds
            public long Tau4_t0; // microseconds
            public long Tau4_t1; // microseconds
            public double amort_1;
            public long Tau5_t0; // microseconds
            public long Tau5_t1; // microseconds
            public double amort_2;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct AlgorithmConfigurationRecord
        {
            public AlgorithmGlobalsRecord globals;
            public AlgorithmParticularitiesRecord particularities;
            public AlgorithmXRaylinesLRecord xRaylinesL;
            public AlgorithmXRaylinesKRecord xRaylinesK;
            public AlgorithmXRaylinesLbRecord xRaylinesLb;
            public AlgorithmCalibratedReference0Record calibratedReference0;
            public AlgorithmAccuracyChecksRecord accuracyChecks;
            public AlgorithmResultChoicesRecord resultChoices;
            public AlgorithmLivetimeChecksRecord livetimeChecks;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct InstrumentConfigurationRecord
        {
            public int version;
            public DPPConfigurationRecord dpp;
            public StorageConfigurationRecord storage;
            public AcqConfigurationRecord acq;
            public AlgorithmConfigurationRecord algorithm;
        }
    }
}

