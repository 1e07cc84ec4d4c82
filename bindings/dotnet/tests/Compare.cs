// Compares two managed records property by property, down through groups
// and lists, and names every property that differs.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;

namespace Zel.Dotnet.Tests
{
    internal static class Compare
    {
        public static void Same(object expected, object actual, string what)
        {
            var differences = new List<string>();
            Walk(expected, actual, what, differences);
            Check.Equal("", string.Join("; ", differences.Take(10)), what + " differs");
        }

        private static void Walk(object e, object a, string path, List<string> differences)
        {
            if (e == null || a == null)
            {
                if (e != a) differences.Add(path + ": " + Show(e) + " vs " + Show(a));
                return;
            }
            Type t = e.GetType();
            if (t.IsPrimitive || t == typeof(string) || t == typeof(DateTimeOffset) || t == typeof(TimeSpan))
            {
                if (!e.Equals(a)) differences.Add(path + ": " + Show(e) + " vs " + Show(a));
            }
            else if (e is IList)
            {
                IList le = (IList)e, la = (IList)a;
                if (le.Count != la.Count) differences.Add(path + ": " + le.Count + " entries vs " + la.Count);
                for (int i = 0; i < Math.Min(le.Count, la.Count); ++i) Walk(le[i], la[i], path + "[" + i + "]", differences);
            }
            else
            {
                foreach (PropertyInfo p in t.GetProperties(BindingFlags.Public | BindingFlags.Instance))
                    Walk(p.GetValue(e, null), p.GetValue(a, null), path + "." + p.Name, differences);
            }
        }

        private static string Show(object v)
        {
            return v == null ? "null" : v is string ? "\"" + v + "\"" : v.ToString();
        }
    }
}
