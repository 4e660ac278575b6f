#!/usr/bin/python3
"""Writes the detail page templates into Templates/, one per event identifier.

The pages share one layout, so they are generated from the table below;
edit the table (or a page by hand, for a site of your own) and commit the
HTML files. Standard library only:

    /usr/bin/python3 templates/make_templates.py

A template is HTML with markers "<%=" name "%>": the built-in names EVTDATE,
EVTID, EVTTYPE, EVTCAT, EVTDESC, EVTSEV, EVTSUBJ, EVTNAME, EVTREFID, EVTAVER,
EVTADESC, IMGPATH, FORECOLOR, BACKCOLOR and DEBUG, or the name of one of the
event's name/value pairs. A page asks only for pairs that every event it
serves carries; a family page (1001.html) serves every identifier of its
family that has no page of its own. The pages are written for the console's
detail pane, which renders a subset of HTML 4 and CSS: tables, font and
colour attributes, simple styles. They set no text or page colour of their
own: the pane's palette gives those, and FORECOLOR and BACKCOLOR the bands.
"""

import os

# Each page: the picture in its banner, the heading of its own section, its
# advice (info, warning or alert) and the pairs of its own section as
# (label, pair name[, "mono"]).
SIGN_IN = [("Account", "UserName"), ("Domain", "Domain"), ("Source address", "SourceIP", "mono"),
           ("Authentication", "AuthPackage")]
POLICY = [("Policy", "PolicyName"), ("Rule", "RuleID", "mono"), ("Action taken", "Action"),
          ("Program", "ProcessPath", "mono"), ("User", "UserName")]
MALWARE = [("Threat", "ThreatName", "mono"), ("Kind of threat", "ThreatType"), ("File", "FilePath", "mono"),
           ("File size (bytes)", "FileSize"), ("SHA-256", "SHA256", "mono"), ("Found by", "DetectionSource"),
           ("Action taken", "Action"), ("User", "UserName"), ("Engine version", "EngineVersion"),
           ("Signatures", "SignatureVersion")]
DEVICE = [("Device", "FriendlyName"), ("Device class", "DeviceClass"), ("Bus", "BusType"),
          ("Vendor ID", "VendorID", "mono"), ("Product ID", "ProductID", "mono"),
          ("Serial number", "SerialNumber", "mono"), ("User", "UserName")]
FIREWALL = [("Direction", "Direction"), ("Protocol", "Protocol"), ("Source", "SourceIP", "mono"),
            ("Source port", "SourcePort"), ("Destination", "DestinationIP", "mono"),
            ("Destination port", "DestinationPort"), ("Firewall rule", "RuleName")]
SERVICE = [("Service", "ServiceName", "mono"), ("Display name", "DisplayName"),
           ("State before", "PreviousState"), ("State now", "NewState"), ("Start type", "StartType"),
           ("Program", "ImagePath", "mono"), ("Runs as", "Account", "mono")]

PAGES = {
    "1001": ("auth.png", "Logon", SIGN_IN,
             ("info", "A logon to a computer of the network. Check the account and the source address "
                      "when the logon is not what you expect for this user.")),
    "1001-01": ("logon.png", "Logon",
                [("Account", "UserName"), ("Full name", "FullName"), ("Domain", "Domain"),
                 ("Logon type", "LogonType"), ("Source address", "SourceIP", "mono"),
                 ("Authentication", "AuthPackage"), ("Logon session", "LogonID", "mono")],
                ("info", "The user logged on. No action is needed unless the source address or the time is "
                         "unusual for this account; a remote logon (logon type 10) from outside the company "
                         "network deserves a check.")),
    "1001-02": ("logon_failed.png", "Failed logon",
                SIGN_IN[:3] + [("Reason", "FailureReason"), ("Failed attempts", "FailedAttempts")] + SIGN_IN[3:],
                ("warning", "A logon was refused. A single mistyped password is common; many failures for one "
                            "account, or failures for many accounts from one address, point to password "
                            "guessing. Compare the source address with the user's usual computer.")),
    "1001-02-7": ("lockout.png", "Account locked out",
                  SIGN_IN[:3] + [("Reason", "FailureReason"), ("Failed attempts", "FailedAttempts"),
                                 ("Locked for (minutes)", "LockoutMinutes")] + SIGN_IN[3:],
                  ("alert", "The account was locked after repeated failed logons. Contact the user before "
                            "unlocking it: if the user did not make these attempts, treat the source address as "
                            "hostile and reset the password.")),
    "2001": ("policy.png", "Policy", POLICY,
             ("warning", "An application control policy stopped something on this computer. Check whether the "
                         "user needs it for work before allowing it.")),
    "2001-03": ("policy.png", "Blocked program or document", POLICY + [("SHA-256", "SHA256", "mono")],
                ("warning", "A program, script or macro was blocked before it ran. Files from the Internet, "
                            "e-mail attachments and USB media are the usual sources; look up the SHA-256 in "
                            "your threat intelligence before anyone allows the file.")),
    "2001-03-6": ("web_blocked.png", "Blocked web access",
                  [("Address", "URL", "mono"), ("Web category", "WebCategory")] + POLICY,
                  ("info", "The web filter refused a page of a blocked category. No action is needed unless the "
                           "user asks for an exception or the same address is requested again and again by a "
                           "program rather than a person.")),
    "3001": ("malware.png", "Malware", MALWARE,
             ("alert", "Malware was found and dealt with. Find out how the file arrived (download, e-mail, "
                       "removable media) and scan the computer completely.")),
    "3001-01-9": ("malware_alert.png", "Malware not removed", MALWARE,
                  ("alert", "Malware was found but could not be removed: the computer must be treated as "
                            "infected. Disconnect it from the network and start the incident procedure now.")),
    "4001": ("device.png", "Device", DEVICE,
             ("info", "A device was attached to this computer. Check it against the device policy when it is "
                      "not one the user is known to use.")),
    "4001-01": ("device_connected.png", "Device connected", DEVICE,
                ("info", "A device was connected and allowed by the device policy. No action is needed.")),
    "4001-01-1": ("device_connected.png", "Storage device connected", DEVICE + [("Drive", "DriveLetter")],
                  ("info", "A USB storage device was connected and mounted. Files may have been copied to or "
                           "from it; the serial number identifies the device in later events.")),
    "4001-02": ("device_blocked.png", "Device blocked",
                DEVICE + [("Policy", "PolicyName"), ("Action taken", "Action")],
                ("warning", "The device policy refused this device. If the user needs it, add its vendor and "
                            "product ID (or its serial number) to the policy; otherwise no action is needed.")),
    "4001-02-4": ("device_readonly.png", "Device set to read-only",
                  DEVICE + [("Policy", "PolicyName"), ("Action taken", "Action")],
                  ("info", "The storage device may be read but nothing can be written to it, as the policy "
                           "requires. No action is needed.")),
    "5001": ("firewall.png", "Connection", FIREWALL,
             ("info", "The firewall blocked a connection. Single blocks are routine; many blocks from one "
                      "address suggest a scan.")),
    "5001-01-1": ("inbound.png", "Inbound connection", FIREWALL,
                  ("info", "A connection from outside was refused. Addresses outside the company network that "
                           "try many ports or many computers are scanning; consider blocking them at the "
                           "perimeter.")),
    "5001-01-2": ("outbound.png", "Outbound connection", FIREWALL + [("Program", "ProcessPath", "mono")],
                  ("warning", "A program on this computer tried to reach the Internet and was stopped. Programs "
                              "in user or ProgramData folders that call out on unusual ports are a common sign "
                              "of malware: check the program.")),
    "6001": ("service.png", "Service", SERVICE,
             ("info", "A system service changed its state. Starts and stops during updates and restarts are "
                      "normal.")),
    "6001-01-3": ("service_new.png", "New service", SERVICE,
                  ("warning", "A new service was installed. Unless a software installation was planned for this "
                              "computer, check the program and the account it runs as: installing a service "
                              "is a common way for an intruder to stay on a computer.")),
    "6001-01-7": ("service.png", "Service terminated", SERVICE,
                  ("warning", "The service ended unexpectedly. Repeated terminations point to a faulty update "
                              "or to something that stops the service on purpose, such as malware disabling "
                              "protection.")),
}

ADVICE_PICTURE = {"info": "info.png", "warning": "warning.png", "alert": "alert.png"}
# The page takes its colours from the console: text and background from the
# detail pane's palette (the page sets none), bands and boxes from the
# colour markers. The only fixed colours mark the advice's level, in a strip
# that holds no text, so that every text stays readable in a light and in a
# dark palette.
ADVICE_STRIP = {"info": "#3A7BD5", "warning": "#E0A800", "alert": "#D64541"}


def heading(text):
    return ('<table width="100%" cellspacing="0" cellpadding="3" style="margin-top: 10px;">'
            '<tr><td bgcolor="#<%=BACKCOLOR%>"><font color="#<%=FORECOLOR%>"><b>' + text +
            '</b></font></td></tr></table>')


def rows(items):
    out = ['<table cellspacing="0" cellpadding="3">']
    for item in items:
        label, value = item[0], item[1]
        mono = len(item) > 2 and item[2] == "mono"
        cell = ('<span style="font-family: monospace;">' + value + '</span>') if mono else value
        out.append('<tr><td class="label" width="150">' + label + '</td><td>' + cell + '</td></tr>')
    out.append('</table>')
    return out


def pair(name):
    return "<%=" + name + "%>"


def page(identifier, picture, title, pairs, advice):
    level, text = advice
    lines = [
        "<html>",
        "<head>",
        "<title><%=EVTNAME%></title>",
        '<style type="text/css">',
        "body { font-family: sans-serif; font-size: 10pt; }",
        "td.label { font-weight: bold; }",
        "p.support { font-family: monospace; font-size: 8pt; }",
        "</style>",
        "</head>",
        "<body>",
        "<!-- Detail page of event " + identifier + " (" + title + "), made by make_templates.py. -->",
        '<table width="100%" cellspacing="0" cellpadding="8" bgcolor="#<%=BACKCOLOR%>">',
        "<tr>",
        '<td width="56" valign="middle"><img src="<%=IMGPATH%>/' + picture + '" width="48" height="48"></td>',
        '<td valign="middle"><font color="#<%=FORECOLOR%>"><span style="font-size: 15pt; font-weight: bold;">'
        "<%=EVTNAME%></span><br><%=EVTCAT%> &#183; event <%=EVTID%></font></td>",
        '<td align="right" valign="middle"><font color="#<%=FORECOLOR%>">Severity<br>'
        '<span style="font-size: 13pt; font-weight: bold;"><%=EVTSEV%></span><br><%=EVTTYPE%></font></td>',
        "</tr>",
        "</table>",
        heading("What happened"),
        "<p><%=EVTDESC%></p>",
        '<table width="100%" cellspacing="0" cellpadding="6" bgcolor="#<%=BACKCOLOR%>">',
        '<tr><td width="4" bgcolor="' + ADVICE_STRIP[level] + '"></td>'
        '<td width="22" valign="top"><img src="<%=IMGPATH%>/' + ADVICE_PICTURE[level] +
        '" width="16" height="16"></td>',
        "<td>" + text + "</td></tr>",
        "</table>",
        heading("Event"),
    ]
    lines += rows([("When", pair("EVTDATE")), ("Severity", pair("EVTSEV")), ("Type", pair("EVTTYPE")),
                   ("Category", pair("EVTCAT")), ("Subject", pair("EVTSUBJ")), ("Event ID", pair("EVTID"), "mono"),
                   ("Reference", pair("EVTREFID"), "mono")])
    lines.append(heading(title))
    lines += rows([(item[0], pair(item[1])) + tuple(item[2:]) for item in pairs])
    lines.append(heading("Where"))
    lines += rows([("Computer", pair("Workstation")), ("Agent", pair("EVTADESC")),
                   ("Agent version", pair("EVTAVER"), "mono")])
    lines.append(heading("Support information"))
    lines.append('<p class="support"><%=DEBUG%></p>')
    lines += ["</body>", "</html>"]
    return "\r\n".join(lines) + "\r\n"


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Templates")
    os.makedirs(folder, exist_ok=True)
    for identifier, (picture, title, pairs, advice) in sorted(PAGES.items()):
        text = page(identifier, picture, title, pairs, advice)
        text.encode("ascii")  # the pages stay ASCII: other characters as entities
        with open(os.path.join(folder, identifier + ".html"), "w", newline="", encoding="ascii") as out:
            out.write(text)
        print(identifier + ".html")


if __name__ == "__main__":
    main()
