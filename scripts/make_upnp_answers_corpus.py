#!/usr/bin/env python3
"""Writes the seed corpus of the UPnP answers fuzz target: one selector byte
(0 search reply, 1 device description, 2 GetExternalIPAddress answer, 3 SOAP
fault), then the answer text as a gateway sends it, whole and cut short.

Run from the repository root: python3 scripts/make_upnp_answers_corpus.py
"""
from corpus_seeds import write_seeds

SOAP_ENV = (b'<?xml version="1.0"?>\r\n<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            b's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>')


def http(status, body):
    return (b"HTTP/1.1 " + status + b"\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nConnection: close\r\n"
            b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)


def search_reply(location):
    return (b"HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\n"
            b"ST: urn:schemas-upnp-org:service:WANIPConnection:1\r\n"
            b"USN: uuid:3a5b4c6d-1111-2222-3333-444455556666::urn:schemas-upnp-org:service:WANIPConnection:1\r\n"
            b"EXT:\r\nSERVER: Linux UPnP/1.1 gateway/2.3\r\nLOCATION: " + location + b"\r\n\r\n")


def description(service, control, base=None):
    body = b'<?xml version="1.0"?>\r\n<root xmlns="urn:schemas-upnp-org:device-1-0">'
    if base is not None:
        body += b"<URLBase>" + base + b"</URLBase>"
    body += (b"<device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
             b"<serviceList><service><serviceType>urn:schemas-upnp-org:service:Layer3Forwarding:1</serviceType>"
             b"<controlURL>/ctl/L3F</controlURL></service></serviceList><deviceList><device><serviceList><service>"
             b"<serviceType>urn:schemas-upnp-org:service:" + service + b"</serviceType>"
             b"<serviceId>urn:upnp-org:serviceId:WANConn1</serviceId><controlURL>" + control +
             b"</controlURL><eventSubURL>/evt/Conn</eventSubURL><SCPDURL>/Conn.xml</SCPDURL>"
             b"</service></serviceList></device></deviceList></device></root>\r\n")
    return http(b"200 OK", body)


def external(address):
    return http(b"200 OK", SOAP_ENV + b'<u:GetExternalIPAddressResponse xmlns:u="urn:schemas-upnp-org:service:'
                b'WANIPConnection:1"><NewExternalIPAddress>' + address +
                b"</NewExternalIPAddress></u:GetExternalIPAddressResponse></s:Body></s:Envelope>\r\n")


def fault(code):
    return http(b"500 Internal Server Error", SOAP_ENV + b"<s:Fault><faultcode>s:Client</faultcode>"
                b"<faultstring>UPnPError</faultstring><detail><UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\">"
                b"<errorCode>" + code + b"</errorCode><errorDescription>Error</errorDescription></UPnPError>"
                b"</detail></s:Fault></s:Body></s:Envelope>\r\n")


def seeds():
    ip, ppp = b"WANIPConnection:1", b"WANPPPConnection:1"
    desc = description(ip, b"/ctl/IPConn")
    out = {
        "reply.txt": b"\x00" + search_reply(b"http://192.168.77.1:5000/rootDesc.xml"),
        "reply_no_port.txt": b"\x00" + search_reply(b"http://192.168.1.1/desc.xml"),
        "reply_long_host.txt": b"\x00" + search_reply(b"http://127.000.000.001:50000/rootDesc.xml"),
        "reply_cut.txt": b"\x00" + search_reply(b"http://192.168.77.1:5000/rootDesc.xml")[:200],
        "description.txt": b"\x01" + desc,
        "description_cut.txt": b"\x01" + desc[:len(desc) // 2],
        "description_ppp.txt": b"\x01" + description(ppp, b"/ctl/PPPConn"),
        "description_base.txt": b"\x01" + description(ip, b"/ctl/IPConn", b"http://192.168.77.1:5000/"),
        "description_base_path.txt": b"\x01" + description(ip, b"ctl", b"http://10.0.0.2:81/up/"),
        "description_absolute.txt": b"\x01" + description(ip, b"http://192.168.77.1:5001/ctl/IPConn"),
        "description_v2.txt": b"\x01" + description(b"WANIPConnection:2", b"/ctl/IPConn"),
        "external.txt": b"\x02" + external(b"80.90.100.110"),
        "external_empty.txt": b"\x02" + external(b""),
        "external_long.txt": b"\x02" + external(b"1111.2222.3333.4444:55"),
        "fault_718.txt": b"\x03" + fault(b"718"),
        "fault_724.txt": b"\x03" + fault(b"724"),
        "fault_empty.txt": b"\x03" + fault(b""),
    }
    return out


def main():
    write_seeds("upnp_answers", seeds())


if __name__ == "__main__":
    main()
